// "Your Backups" (desktop app): the full device backups kept in the app, newest first, with
// restore, keep, tags, export and delete, one at a time or several in select mode.
import {
  ActionIcon,
  Alert,
  Badge,
  Button,
  Card,
  Checkbox,
  Group,
  Menu,
  Pagination,
  SegmentedControl,
  Stack,
  Table,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useState } from 'react';
import {
  errorText,
  RecordsLeftOut,
  RefusalWithOffer,
  SelectModeToggle,
  sessionLog,
  shareFile,
  type LeftOutRecord,
} from '../../core';
import { getDevicePrefs, useDeviceConnection } from '../../device';
import { DamagedArchiveError, importEverythingElseText, importProjectArchive } from '../../library';
import { formatFileSize } from '../../project-codec';
import {
  deleteDeviceBackup,
  listDeviceBackups,
  readDeviceBackupData,
  updateDeviceBackup,
  type DeviceBackupSummary,
} from '../library/deviceBackupLibrary';
import { useBackup } from '../provider/BackupProvider';
import { BACKUP_HELP, Help } from './backupHelp';
import { LibraryDialog, type Dialog } from './BackupLibraryDialog';
import { bulkDeleteNotice, deleteBackupsInTurn } from './bulkDelete';
import { formatBackupAge } from './formatBackupAge';

const PAGE_SIZE = 10;
const LARGE_LIBRARY_BYTES = 2 * 1024 * 1024 * 1024;

const countOf = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** "41 sounds · 9 projects": what a backup holds, beside its size; null when not recorded. */
export function contentsText(backup: {
  soundCount?: number;
  projectCount?: number;
}): string | null {
  if (backup.soundCount === undefined) return null;
  const sounds = countOf(backup.soundCount, 'sound');
  return backup.projectCount === undefined
    ? sounds
    : `${sounds} · ${countOf(backup.projectCount, 'project')}`;
}
const UNREADABLE = 'That backup could not be read. It may have been removed.';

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
  // Records that do not fit their schema: left out of the list, named, and deletable.
  const [damaged, setDamaged] = useState<LeftOutRecord[]>([]);
  const [totalBytes, setTotalBytes] = useState(0);
  const [page, setPage] = useState(1);
  const [rowBusy, setRowBusy] = useState(false);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const operation = backup.state.operation;

  const [version, setVersion] = useState(0);
  const reload = useCallback(() => setVersion((v) => v + 1), []);

  // The list follows the switch, the device, row actions and every backup operation's end.
  useEffect(() => {
    if (operation !== 'idle') return;
    let live = true;
    const left: LeftOutRecord[] = [];
    listDeviceBackups(undefined, {
      onDamaged: (damage, key) => left.push({ key, text: damage.message }),
    })
      .then((all) => {
        if (!live) return;
        setTotalBytes(all.reduce((sum, b) => sum + b.sizeBytes, 0));
        setBackups(showingDevice ? all.filter((b) => b.serial === serial) : all);
        setDamaged(left);
      })
      .catch((error: unknown) =>
        sessionLog('warn', `[BackupLibrary] Could not list backups: ${errorText(error, '')}`),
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
  // Only backups still listed count: one removed meanwhile (retention, another window) drops out.
  const chosen = backups.filter((b) => selected.has(b.id));
  const toggleOne = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const toggleAll = () =>
    setSelected(chosen.length === backups.length ? new Set() : new Set(backups.map((b) => b.id)));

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
    sessionLog('error', `[BackupLibrary] ${title}: ${errorText(error, fallback)}`);
    notifications.show({
      closeButtonProps: { 'aria-label': 'Close notification' },
      color: 'red',
      title,
      message: errorText(error, fallback),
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

  // The backup's projects go into the project library; the library is left as it was otherwise.
  // `withoutDamaged`: the user chose to load everything but the damaged members named.
  const loadProjects = (item: DeviceBackupSummary, withoutDamaged = false) =>
    rowAction(async () => {
      try {
        const bytes = await readDeviceBackupData(item.id);
        if (!bytes) {
          notifications.show({
            closeButtonProps: { 'aria-label': 'Close notification' },
            color: 'red',
            title: 'Load Failed',
            message: UNREADABLE,
          });
          return;
        }
        const { imported, warnings } = await importProjectArchive(bytes, item.filename, {
          extraTags: item.model ? [item.model] : [],
          withoutDamaged,
        });
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          color: warnings.length > 0 ? 'yellow' : 'green',
          title: 'Projects Loaded',
          message: [
            `Imported ${imported} ${imported === 1 ? 'project' : 'projects'} to your Project Library. Find them in Project Library.`,
            ...warnings,
          ].join(' '),
          // What could not be brought along stays until it is closed.
          ...(warnings.length > 0 ? { autoClose: false } : {}),
        });
      } catch (error) {
        if (error instanceof DamagedArchiveError && error.projectsLeft > 0 && !withoutDamaged) {
          const id = notifications.show({
            closeButtonProps: { 'aria-label': 'Close notification' },
            color: 'red',
            title: 'Load Failed',
            autoClose: false,
            message: (
              <RefusalWithOffer
                refusal={error.message}
                offer={importEverythingElseText(error.damaged)}
                action="Load everything else"
                onAction={() => {
                  notifications.hide(id);
                  void loadProjects(item, true);
                }}
              />
            ),
          });
          return;
        }
        fail('Load Failed', error, 'Could not load projects from backup.');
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

  const deleteDamaged = (id: string) =>
    rowAction(async () => {
      try {
        await deleteDeviceBackup(id);
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          color: 'green',
          title: 'Record Deleted',
          message: `The damaged record ${id} was removed from your library.`,
        });
      } catch (error) {
        fail('Delete Failed', error, 'Could not delete the record.');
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
    if (current.kind === 'load') return loadProjects(current.backup);
    if (current.kind === 'bulkDelete')
      return rowAction(async () => {
        const failed = await deleteBackupsInTurn(current.ids, (id, error) =>
          sessionLog('error', `[BackupLibrary] Could not delete ${id}: ${errorText(error, '')}`),
        );
        setSelected(new Set());
        notifications.show({
          closeButtonProps: { 'aria-label': 'Close notification' },
          ...bulkDeleteNotice(current.ids.length, failed),
        });
      });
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
          disk. A backup&apos;s size follows what the device held when it was taken: how many
          sounds, how long they are, and its projects.
        </Text>
        <RecordsLeftOut
          records={damaged}
          what="your backup library"
          busy={actionsOff}
          onDelete={(id) => void deleteDamaged(id)}
        />
        {totalBytes > LARGE_LIBRARY_BYTES && (
          <Alert color="yellow">
            Your backup library is using {formatFileSize(totalBytes)}. Delete older backups or
            export them to disk to free up space.
          </Alert>
        )}
        <Group justify="space-between">
          <SegmentedControl
            w="fit-content"
            value={scope}
            onChange={(v) => {
              setScope(v as 'device' | 'all');
              setPage(1);
              setSelected(new Set());
            }}
            data={[
              { value: 'device', label: 'This device', disabled: serial === null },
              { value: 'all', label: 'All backups' },
            ]}
            aria-label="Which backups to show"
          />
          <Group gap="xs">
            {selecting && chosen.length > 0 && (
              <Button
                size="compact-sm"
                color="red.9"
                disabled={actionsOff}
                onClick={() =>
                  setDialog({
                    kind: 'bulkDelete',
                    ids: chosen.map((b) => b.id),
                    pinned: chosen.filter((b) => b.pinned).length,
                  })
                }
              >
                Delete ({chosen.length})
              </Button>
            )}
            {backups.length > 0 && (
              <Help entry={BACKUP_HELP.selectBackups}>
                <SelectModeToggle
                  active={selecting}
                  onToggle={() => {
                    setSelecting(!selecting);
                    setSelected(new Set());
                  }}
                />
              </Help>
            )}
          </Group>
        </Group>
        {shown.length === 0 ? (
          <Text size="sm">{emptyText}</Text>
        ) : (
          // no width of its own beyond its cells': in the program's first window, the Guide open,
          // a row's buttons go under one another rather than the table out of view at the side
          <Table.ScrollContainer minWidth={0}>
            <Table verticalSpacing={6}>
              <Table.Thead>
                <Table.Tr>
                  {selecting && (
                    <Table.Th w={40}>
                      <Checkbox
                        aria-label="Select all backups"
                        checked={chosen.length > 0 && chosen.length === backups.length}
                        indeterminate={chosen.length > 0 && chosen.length < backups.length}
                        onChange={toggleAll}
                      />
                    </Table.Th>
                  )}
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
                    {selecting && (
                      <Table.Td>
                        <Checkbox
                          aria-label={`Select the backup from ${dateOf(item)}`}
                          checked={selected.has(item.id)}
                          onChange={() => toggleOne(item.id)}
                        />
                      </Table.Td>
                    )}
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
                        {item.partial && (
                          <Tooltip label="The device could not give everything when this backup was made">
                            <Badge color="yellow">Partial</Badge>
                          </Tooltip>
                        )}
                        {item.tags?.map((tag) => (
                          <Badge key={tag} variant="outline" color="gray">
                            {tag}
                          </Badge>
                        ))}
                      </Group>
                    </Table.Td>
                    <Table.Td>
                      <Text size="sm">{formatFileSize(item.sizeBytes)}</Text>
                      {contentsText(item) && (
                        <Text size="xs" c="dimmed" data-testid="backup-contents">
                          {contentsText(item)}
                        </Text>
                      )}
                    </Table.Td>
                    <Table.Td>
                      <Group gap={4}>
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
                        <Tooltip label="Import all projects to your Project Library">
                          <Button
                            size="xs"
                            variant="default"
                            disabled={actionsOff}
                            onClick={() => setDialog({ kind: 'load', backup: item })}
                          >
                            Load projects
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
