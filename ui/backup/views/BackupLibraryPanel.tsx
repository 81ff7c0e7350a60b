// "Your Backups" (desktop app): the full device backups kept in the app, newest first, with
// restore, keep, tags, export and delete.
import {
  ActionIcon,
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Menu,
  Modal,
  Pagination,
  SegmentedControl,
  Stack,
  Table,
  TagsInput,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useState } from 'react';
import { sessionLog, shareFile } from '../../core';
import { getDevicePrefs, useDeviceConnection } from '../../device';
import { formatFileSize } from '../archive/backupArchive';
import {
  deleteDeviceBackup,
  listDeviceBackups,
  readDeviceBackupData,
  updateDeviceBackup,
  type DeviceBackupSummary,
} from '../library/deviceBackupLibrary';
import { useBackup } from '../provider/BackupProvider';
import { formatBackupAge } from './formatBackupAge';

const PAGE_SIZE = 10;
const LARGE_LIBRARY_BYTES = 2 * 1024 * 1024 * 1024;
const UNREADABLE = 'That backup could not be read. It may have been removed.';

const messageOf = (error: unknown, fallback: string) =>
  (error instanceof Error && error.message) || fallback;

type Dialog =
  | { kind: 'restore'; backup: DeviceBackupSummary; otherDevice: string | null }
  | { kind: 'delete'; backup: DeviceBackupSummary }
  | { kind: 'tags'; backup: DeviceBackupSummary };

/** The warning text when a backup comes from another device than the connected one, else null. */
export function otherDeviceText(
  backup: Pick<DeviceBackupSummary, 'model' | 'serial'>,
  connected: { model: string | null; serial: string | null },
): string | null {
  const otherModel = !!backup.model && !!connected.model && backup.model !== connected.model;
  const otherSerial = !!connected.serial && backup.serial !== connected.serial;
  if (!otherModel && !otherSerial) return null;
  return (
    `It was taken from ${backup.model || 'Unknown device'}` +
    (backup.serial !== 'unknown' ? ` (${backup.serial})` : '') +
    `, but ${connected.model || 'the connected device'}` +
    (connected.serial ? ` (${connected.serial})` : '') +
    ' is connected now. Restoring it will overwrite the connected device' +
    (otherModel ? ', and content from a different model may not be compatible.' : '.') +
    ' Only continue if this is what you intend.'
  );
}

export function BackupLibraryPanel({
  onRestoreFile,
}: {
  onRestoreFile: (file: File) => Promise<void>;
}) {
  const { state: device } = useDeviceConnection();
  const backup = useBackup();
  const connected = device.isConnected && !device.isMockMode;
  const serial = connected ? (device.currentDevice?.serial ?? null) : null;
  const model = connected ? (device.currentDevice?.product ?? null) : null;
  const [scope, setScope] = useState<'device' | 'all'>('device');
  const showingDevice = scope === 'device' && serial !== null;
  const [backups, setBackups] = useState<DeviceBackupSummary[]>([]);
  const [totalBytes, setTotalBytes] = useState(0);
  const [page, setPage] = useState(1);
  const [rowBusy, setRowBusy] = useState(false);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const operation = backup.state.operation;

  const [version, setVersion] = useState(0);
  const reload = useCallback(() => setVersion((v) => v + 1), []);

  // The list follows the switch, the device, row actions and every backup operation's end.
  useEffect(() => {
    if (operation !== 'idle') return;
    let live = true;
    listDeviceBackups()
      .then((all) => {
        if (!live) return;
        setTotalBytes(all.reduce((sum, b) => sum + b.sizeBytes, 0));
        setBackups(showingDevice ? all.filter((b) => b.serial === serial) : all);
      })
      .catch((error: unknown) =>
        sessionLog('warn', `[BackupLibrary] Could not list backups: ${messageOf(error, '')}`),
      );
    return () => {
      live = false;
    };
  }, [showingDevice, serial, operation, version]);

  const pages = Math.max(1, Math.ceil(backups.length / PAGE_SIZE));
  const shown = backups.slice(
    (Math.min(page, pages) - 1) * PAGE_SIZE,
    Math.min(page, pages) * PAGE_SIZE,
  );
  const actionsOff = rowBusy || backup.isOperationInProgress;

  const rowAction = async (work: () => Promise<void>) => {
    setRowBusy(true);
    try {
      await work();
    } finally {
      setRowBusy(false);
      reload();
    }
  };

  const fail = (title: string, error: unknown, fallback: string) => {
    sessionLog('error', `[BackupLibrary] ${title}: ${messageOf(error, fallback)}`);
    notifications.show({
      closeButtonProps: { 'aria-label': 'Close notification' },
      color: 'red',
      title,
      message: messageOf(error, fallback),
    });
  };

  const restore = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      let bytes: Uint8Array | null;
      try {
        bytes = await readDeviceBackupData(item.id);
      } catch (error) {
        fail('Restore Failed', error, 'Could not load the backup.');
        return;
      }
      if (!bytes) {
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          color: 'red',
          title: 'Restore Failed',
          message: UNREADABLE,
        });
        return;
      }
      try {
        await onRestoreFile(new File([bytes as BlobPart], item.filename));
      } catch (error) {
        fail('Restore Failed', error, 'Could not load the backup.');
      }
    });

  const exportCopy = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      try {
        const bytes = await readDeviceBackupData(item.id);
        if (!bytes) throw new Error(UNREADABLE);
        const result = await shareFile(bytes, item.filename, [
          { name: 'Backup', extensions: ['pak'] },
        ]);
        if (result === 'cancelled') return;
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          color: 'green',
          title: 'Backup Exported',
          message: `Saved a copy of ${item.filename}.`,
        });
      } catch (error) {
        fail('Export Failed', error, 'Could not export the backup.');
      }
    });

  const togglePin = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      try {
        await updateDeviceBackup(item.id, { pinned: !item.pinned });
      } catch (error) {
        fail('Update Failed', error, 'Could not update the backup.');
      }
    });

  const confirmDialog = async () => {
    const current = dialog;
    setDialog(null);
    if (!current) return;
    if (current.kind === 'restore') return restore(current.backup);
    if (current.kind === 'tags')
      return rowAction(async () => {
        try {
          await updateDeviceBackup(current.backup.id, { tags });
        } catch (error) {
          fail('Update Failed', error, 'Could not save the tags.');
        }
      });
    return rowAction(async () => {
      try {
        await deleteDeviceBackup(current.backup.id);
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          color: 'green',
          title: 'Backup Deleted',
          message: 'The backup was removed from your library.',
        });
      } catch (error) {
        fail('Delete Failed', error, 'Could not delete the backup.');
      }
    });
  };

  const dateOf = (item: DeviceBackupSummary) => new Date(item.createdAt).toLocaleString();
  const nickname = serial ? getDevicePrefs(serial).nickname : undefined;
  const emptyText = showingDevice
    ? 'No backups yet for this device. Take a full device backup above to keep one here.'
    : scope === 'device'
      ? 'Connect a device to see its backups.'
      : 'No backups yet. Take a full device backup above to keep one here.';

  return (
    <Card withBorder>
      <Stack gap="sm">
        <Group justify="space-between" align="start">
          <Group gap="xs">
            <Title order={2} size="h3">
              Your Backups
            </Title>
            {showingDevice && nickname && <Badge variant="light">{nickname}</Badge>}
          </Group>
          {backups.length > 0 && (
            <Badge variant="outline">Backups using {formatFileSize(totalBytes)}</Badge>
          )}
        </Group>
        <Text size="sm" c="dimmed">
          Full device backups saved in the app, newest first. Only the last 5 per device are kept —
          older ones are removed automatically when you make a new backup, so export a copy of any
          you want to keep for good. Project backups are not kept here; they export straight to
          disk.
        </Text>
        {totalBytes > LARGE_LIBRARY_BYTES && (
          <Alert color="yellow">
            Your backup library is using {formatFileSize(totalBytes)}. Delete older backups or
            export them to disk to free up space.
          </Alert>
        )}
        <SegmentedControl
          w="fit-content"
          value={scope}
          onChange={(v) => {
            setScope(v as 'device' | 'all');
            setPage(1);
          }}
          data={[
            { value: 'device', label: 'This device', disabled: serial === null },
            { value: 'all', label: 'All backups' },
          ]}
          aria-label="Which backups to show"
        />
        {shown.length === 0 ? (
          <Text size="sm">{emptyText}</Text>
        ) : (
          <Table.ScrollContainer minWidth={560}>
            <Table verticalSpacing={6}>
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>Date</Table.Th>
                  {!showingDevice && <Table.Th>Device</Table.Th>}
                  <Table.Th>Type</Table.Th>
                  <Table.Th>Size</Table.Th>
                  <Table.Th>Actions</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {shown.map((item) => (
                  <Table.Tr key={item.id}>
                    <Table.Td>
                      <Tooltip label={dateOf(item)}>
                        <Text size="sm" tabIndex={0}>
                          {formatBackupAge(item.createdAt)}
                        </Text>
                      </Tooltip>
                    </Table.Td>
                    {!showingDevice && (
                      <Table.Td>
                        <Text size="sm">
                          {getDevicePrefs(item.serial).nickname || item.model || 'Unknown device'}
                        </Text>
                        {getDevicePrefs(item.serial).nickname && item.model && (
                          <Text size="xs" c="dimmed">
                            {item.model}
                          </Text>
                        )}
                        {item.serial !== 'unknown' && (
                          <Text size="xs" ff="monospace">
                            {item.serial}
                          </Text>
                        )}
                      </Table.Td>
                    )}
                    <Table.Td>
                      <Group gap={4}>
                        <Badge variant="light">
                          {item.type === 'full' ? 'Full device' : 'Project'}
                        </Badge>
                        {item.pinned && <Badge color="teal">Kept</Badge>}
                        {item.tags?.map((tag) => (
                          <Badge key={tag} variant="outline" color="gray">
                            {tag}
                          </Badge>
                        ))}
                      </Group>
                    </Table.Td>
                    <Table.Td>{formatFileSize(item.sizeBytes)}</Table.Td>
                    <Table.Td>
                      <Group gap={4} wrap="nowrap">
                        <Tooltip
                          label={connected ? 'Restore this backup' : 'Connect a device to restore'}
                        >
                          <Button
                            size="xs"
                            variant="light"
                            disabled={!connected || actionsOff}
                            onClick={() =>
                              setDialog({
                                kind: 'restore',
                                backup: item,
                                otherDevice: otherDeviceText(item, { model, serial }),
                              })
                            }
                          >
                            Restore
                          </Button>
                        </Tooltip>
                        <Menu position="bottom-end">
                          <Menu.Target>
                            <ActionIcon
                              variant="subtle"
                              aria-label={`More actions for the backup from ${dateOf(item)}`}
                              disabled={actionsOff}
                            >
                              ⋯
                            </ActionIcon>
                          </Menu.Target>
                          <Menu.Dropdown>
                            <Menu.Item onClick={() => void togglePin(item)}>
                              {item.pinned
                                ? 'Unpin (allow auto-removal)'
                                : 'Keep (never auto-remove)'}
                            </Menu.Item>
                            <Menu.Item
                              onClick={() => {
                                setTags(item.tags ?? []);
                                setDialog({ kind: 'tags', backup: item });
                              }}
                            >
                              Edit tags
                            </Menu.Item>
                            <Menu.Item onClick={() => void exportCopy(item)}>
                              Export a copy to disk
                            </Menu.Item>
                            <Menu.Item
                              color="red"
                              onClick={() => setDialog({ kind: 'delete', backup: item })}
                            >
                              Delete backup
                            </Menu.Item>
                          </Menu.Dropdown>
                        </Menu>
                      </Group>
                    </Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </Table.ScrollContainer>
        )}
        {pages > 1 && <Pagination total={pages} value={Math.min(page, pages)} onChange={setPage} />}
      </Stack>
      <LibraryDialog
        dialog={dialog}
        tags={tags}
        onTags={setTags}
        onClose={() => setDialog(null)}
        onConfirm={() => void confirmDialog()}
        dateOf={dateOf}
      />
    </Card>
  );
}

function LibraryDialog({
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
        : 'Edit backup tags';
  const confirm =
    dialog?.kind === 'restore'
      ? dialog.otherDevice
        ? 'Restore anyway'
        : 'Restore Backup'
      : dialog?.kind === 'delete'
        ? 'Delete'
        : 'Save';
  const danger = dialog?.kind === 'delete' || (dialog?.kind === 'restore' && !!dialog.otherDevice);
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
