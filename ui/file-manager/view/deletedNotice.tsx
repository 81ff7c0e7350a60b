// What a delete says once it is done: where its undo is. Deletes are not in the undo history;
// the deleted sounds wait in the recycle bin, which the notice opens. The notice belongs to the
// file manager's page, where the bin opens.
import { Button, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { fileManagerRoute, onPage } from '../../core';

/** How long the notice stays: long enough to read it and reach its button. */
const DELETED_NOTICE_MS = 10_000;

/** The notice's text: which sounds went, and that their undo is a restore from the bin. */
export function deletedText(deleted: { name: string; slot: number }[]): string {
  if (deleted.length === 1) {
    const [{ name, slot }] = deleted;
    return `"${name}" (slot ${slot}) is in the recycle bin. To undo the delete, restore it from there.`;
  }
  return `${deleted.length} samples are in the recycle bin. To undo the delete, restore them from there.`;
}

/**
 * Shows that the sounds went to the recycle bin, with a button that opens it; `text`, when
 * given, is what a delete that left some slots says first.
 */
export function showDeletedNotice(options: {
  deleted: { name: string; slot: number }[];
  openBin: () => void;
  title?: string;
  text?: string | null;
  color?: string;
}): void {
  const { deleted, openBin } = options;
  if (deleted.length === 0) return;
  const id = `file-manager-deleted-${Date.now()}`;
  notifications.show({
    id,
    color: options.color ?? 'green',
    title: options.title ?? (deleted.length === 1 ? 'Sample Deleted' : 'Samples Deleted'),
    autoClose: options.text ? false : DELETED_NOTICE_MS,
    withCloseButton: true,
    closeButtonProps: { 'aria-label': 'Close notification' },
    ...onPage(fileManagerRoute.path),
    message: (
      <Stack gap={6} align="flex-start">
        {options.text && <Text size="sm">{options.text}</Text>}
        <Text size="sm">{deletedText(deleted)}</Text>
        <Button
          size="xs"
          variant="light"
          onClick={() => {
            notifications.hide(id);
            openBin();
          }}
        >
          Open Recycle Bin
        </Button>
      </Stack>
    ),
  });
}
