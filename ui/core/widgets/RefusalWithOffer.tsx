// A refusal shown with what can still be done about it: the offer's sentence and one button,
// such as importing everything in a damaged archive but the members the refusal named.
import { Button, Stack, Text } from '@mantine/core';

export function RefusalWithOffer({
  refusal,
  offer,
  action,
  onAction,
}: {
  refusal: string;
  offer: string;
  /** The button's label. */
  action: string;
  onAction: () => void;
}) {
  return (
    <Stack gap={6}>
      <Text size="sm">{refusal}</Text>
      <Text size="sm">{offer}</Text>
      <div>
        <Button size="xs" variant="light" onClick={onAction}>
          {action}
        </Button>
      </div>
    </Stack>
  );
}
