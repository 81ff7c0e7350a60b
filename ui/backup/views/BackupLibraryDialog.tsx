// The confirmations and the tag editor of "Your Backups": restore (with the other-device
// warning), delete one, delete several, edit tags, load the projects into the project library.
import { Button, Group, Modal, Stack, TagsInput, Text } from '@mantine/core';
import type { DeviceBackupSummary } from '../library/deviceBackupLibrary';
import { bulkDeleteQuestion } from './bulkDelete';

export type Dialog =
  | { kind: 'restore'; backup: DeviceBackupSummary; otherDevice: string | null }
  | { kind: 'delete'; backup: DeviceBackupSummary }
  | { kind: 'tags'; backup: DeviceBackupSummary }
  | { kind: 'bulkDelete'; ids: string[]; pinned: number }
  | { kind: 'load'; backup: DeviceBackupSummary };

export function LibraryDialog({
  dialog,
  tags,
  onTags,
  onClose,
  onConfirm,
  dateOf,
}: {
  dialog: Dialog | null;
  tags: string[];
  onTags: (tags: string[]) => void;
  onClose: () => void;
  onConfirm: () => void;
  dateOf: (item: DeviceBackupSummary) => string;
}) {
  const title =
    dialog?.kind === 'restore'
      ? dialog.otherDevice
        ? 'Restore a backup from another device?'
        : 'Restore Backup'
      : dialog?.kind === 'delete'
        ? 'Delete Backup'
        : dialog?.kind === 'bulkDelete'
          ? 'Delete Backups'
          : dialog?.kind === 'load'
            ? 'Load projects to Library'
            : 'Edit backup tags';
  const confirm =
    dialog?.kind === 'restore'
      ? dialog.otherDevice
        ? 'Restore anyway'
        : 'Restore Backup'
      : dialog?.kind === 'delete'
        ? 'Delete'
        : dialog?.kind === 'bulkDelete'
          ? `Delete ${dialog.ids.length}`
          : dialog?.kind === 'load'
            ? 'Load Projects'
            : 'Save';
  const danger =
    dialog?.kind === 'delete' ||
    dialog?.kind === 'bulkDelete' ||
    (dialog?.kind === 'restore' && !!dialog.otherDevice);
  return (
    <Modal
      opened={dialog !== null}
      onClose={onClose}
      title={title}
      centered
      closeButtonProps={{ 'aria-label': 'Close dialog' }}
    >
      {dialog && (
        <Stack gap="sm">
          {dialog.kind === 'restore' && dialog.otherDevice && (
            <>
              <Text size="sm" fw={600}>
                This backup is from a different device.
              </Text>
              <Text size="sm">{dialog.otherDevice}</Text>
            </>
          )}
          {dialog.kind === 'restore' && !dialog.otherDevice && (
            <Text size="sm">
              Restore the backup from {dateOf(dialog.backup)}? I will load it and show you exactly
              what will change before anything is written to your device.
            </Text>
          )}
          {dialog.kind === 'delete' && (
            <Text size="sm">
              Delete the backup from {dateOf(dialog.backup)}? This removes it from your backup
              library and cannot be undone.
            </Text>
          )}
          {dialog.kind === 'bulkDelete' && (
            <Text size="sm">{bulkDeleteQuestion(dialog.ids.length, dialog.pinned)}</Text>
          )}
          {dialog.kind === 'load' && (
            <Text size="sm">
              Import all projects from this backup into your Project Library? Existing library
              projects are not affected.
            </Text>
          )}
          {dialog.kind === 'tags' && (
            <TagsInput
              label="Tags"
              description="Press Enter to add a tag.  Tags help you label and find backups."
              placeholder="pre-gig, known good..."
              value={tags}
              onChange={onTags}
              data-autofocus
            />
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={onClose}>
              Cancel
            </Button>
            <Button color={danger ? 'red.9' : undefined} onClick={onConfirm}>
              {confirm}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
