// "Records Left Out": the notice every record library (projects, sample packs, device backups)
// shows for the stored records that do not fit their schema: each one named with what is wrong
// in it, left out of the list and untouched, and, where the library can, a way to delete it.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { WarningAlert } from './WarningAlert';

/** A record left out of a list: its key and its damage, as `RecordDamageError` words it. */
export interface LeftOutRecord {
  key: string;
  text: string;
}

export const LEFT_OUT_TEXT =
  'It is left out of this list, and nothing of it was changed or removed.';

export function RecordsLeftOut({
  records,
  onDelete,
  what = 'the library',
  busy = false,
}: {
  records: readonly LeftOutRecord[];
  /** Deletes the record and its files; without it the notice offers no deletion. */
  onDelete?: (key: string) => void;
  /** Where the record is kept, for the question before a deletion: "your backup library". */
  what?: string;
  busy?: boolean;
}) {
  const [asking, setAsking] = useState<string | null>(null);
  if (records.length === 0) return null;
  return (
    <WarningAlert title="Records Left Out">
      <Stack gap="sm">
        {records.map((record) => (
          <Stack key={record.key} gap={4} align="flex-start">
            <Text size="sm">
              {record.text} {LEFT_OUT_TEXT}
              {onDelete && ' Delete it if you no longer need what it held.'}
            </Text>
            {onDelete && (
              <Button
                size="compact-sm"
                variant="light"
                color="red.9"
                disabled={busy}
                aria-label={`Delete the damaged record ${record.key}`}
                onClick={() => setAsking(record.key)}
              >
                Delete
              </Button>
            )}
          </Stack>
        ))}
      </Stack>
      <Modal
        opened={asking !== null}
        onClose={() => setAsking(null)}
        title="Delete Damaged Record"
        closeButtonProps={{ 'aria-label': 'Close dialog' }}
        centered
        size="sm"
      >
        <Text size="sm">
          Delete the damaged record {asking} from {what}? It and the files it points to are removed,
          and this cannot be undone.
        </Text>
        <Group justify="flex-end" mt="md">
          <Button variant="default" onClick={() => setAsking(null)}>
            Cancel
          </Button>
          <Button
            color="red.9"
            onClick={() => {
              const key = asking;
              setAsking(null);
              if (key !== null) onDelete?.(key);
            }}
          >
            Delete
          </Button>
        </Group>
      </Modal>
    </WarningAlert>
  );
}
