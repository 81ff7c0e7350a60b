// The two ways to a first pack that the empty states offer: an empty pack or a folder import.
import { Button, Group } from '@mantine/core';

export function EmptyPackActions(props: {
  busy: boolean;
  onNewPack(): void;
  onImportFolder?: () => void;
  folderLabel: string;
}) {
  return (
    <Group gap="xs">
      <Button size="xs" variant="default" onClick={props.onNewPack} disabled={props.busy}>
        New empty pack
      </Button>
      {props.onImportFolder && (
        <Button size="xs" variant="default" onClick={props.onImportFolder} disabled={props.busy}>
          {props.folderLabel}
        </Button>
      )}
    </Group>
  );
}
