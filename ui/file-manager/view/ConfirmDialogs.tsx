// The two confirmations of the page: deleting slots, and a move, swap or batch move.
import { Alert, Button, Group, Modal, ScrollArea, Stack, Text } from '@mantine/core';
import { slotDisplayName, type SlotMap } from '../model/slotModel';

export type DeleteConfirm = { title: string; text: string; slots: number[]; inUse?: string };

export interface OperationConfirm {
  title: string;
  text: string;
  notice?: { title: string; text: string };
  pairs?: { from: number; to: number; name: string; occupied: boolean }[];
  more?: number;
  confirmLabel: string;
  color: string;
  run: () => void;
}

export function DeleteConfirmModal(props: {
  confirm: DeleteConfirm | null;
  slotMap: SlotMap;
  onCancel: () => void;
  onDelete: (slots: number[]) => void;
}) {
  const { confirm } = props;
  return (
    <Modal opened={confirm !== null} onClose={props.onCancel} title={confirm?.title}>
      {confirm && (
        <Stack>
          <Text>{confirm.text}</Text>
          {confirm.inUse && (
            <Alert color="yellow" title="Warning: Sample In Use">
              {confirm.inUse}
            </Alert>
          )}
          {confirm.slots.length > 1 && (
            <ScrollArea.Autosize mah={200}>
              {confirm.slots.map((s) => (
                <Text key={s} size="sm">
                  {s}: {slotDisplayName(props.slotMap.get(s), `slot ${s}`)}
                </Text>
              ))}
            </ScrollArea.Autosize>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={props.onCancel}>
              Cancel
            </Button>
            <Button color="red" onClick={() => props.onDelete(confirm.slots)}>
              {confirm.slots.length > 1 ? `Delete ${confirm.slots.length}` : 'Delete'}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}

export function OperationConfirmModal(props: {
  confirm: OperationConfirm | null;
  onClose: () => void;
}) {
  const { confirm } = props;
  return (
    <Modal opened={confirm !== null} onClose={props.onClose} title={confirm?.title}>
      {confirm && (
        <Stack>
          <Text>{confirm.text}</Text>
          {confirm.notice && (
            <Alert color="yellow" title={confirm.notice.title}>
              {confirm.notice.text}
            </Alert>
          )}
          {confirm.pairs && (
            <Stack gap={2}>
              {confirm.pairs.map((p) => (
                <Text key={p.from} size="sm" c={p.occupied ? 'dimmed' : undefined}>
                  {p.from} → {p.to}: {p.name}
                </Text>
              ))}
              {(confirm.more ?? 0) > 0 && <Text size="sm">...and {confirm.more} more</Text>}
            </Stack>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={props.onClose}>
              Cancel
            </Button>
            <Button
              color={confirm.color}
              onClick={() => {
                props.onClose();
                confirm.run();
              }}
            >
              {confirm.confirmLabel}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
