// "Your Backups" (desktop app): the full device backups kept in the app, newest first, with
// restore, keep, tags, export and delete, one at a time or several in select mode.
import {
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Pagination,
  SegmentedControl,
  Stack,
  Text,
  Title,
} from '@mantine/core';
import { useCallback, useEffect, useState } from 'react';
import {
  errorText,
  RecordsLeftOut,
  SelectModeToggle,
  sessionLog,
  type LeftOutRecord,
} from '../../core';
import { getDevicePrefs, useDeviceConnection } from '../../device';
import { formatFileSize } from '../../project-codec';
import { listDeviceBackups, type DeviceBackupSummary } from '../library/deviceBackupLibrary';
import { useBackup } from '../provider/BackupProvider';
import { BACKUP_HELP, Help } from './backupHelp';
import { LibraryDialog, type Dialog } from './BackupLibraryDialog';
import {
  backupsInScope,
  backupsPage,
  chosenBackups,
  LARGE_LIBRARY_BYTES,
  noBackupsText,
  otherDeviceText,
  selectAllToggled,
  type BackupScope,
} from './backupListing';
import { BackupLibraryTable } from './BackupLibraryTable';
import { useBackupLibraryActions } from './useBackupLibraryActions';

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
  const [scope, setScope] = useState<BackupScope>('device');
  const showingDevice = scope === 'device' && serial !== null;
  const [backups, setBackups] = useState<DeviceBackupSummary[]>([]);
  // Records that do not fit their schema: left out of the list, named, and deletable.
  const [damaged, setDamaged] = useState<LeftOutRecord[]>([]);
  const [totalBytes, setTotalBytes] = useState(0);
  const [page, setPage] = useState(1);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const operation = backup.state.operation;

  const [version, setVersion] = useState(0);
  const reload = useCallback(() => setVersion((v) => v + 1), []);
  const actions = useBackupLibraryActions({
    onRestoreFile,
    reload,
    clearSelection: () => setSelected(new Set()),
  });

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
        setBackups(backupsInScope(all, serial, showingDevice));
        setDamaged(left);
      })
      .catch((error: unknown) =>
        sessionLog('warn', `[BackupLibrary] Could not list backups: ${errorText(error, '')}`),
      );
    return () => {
      live = false;
    };
  }, [showingDevice, serial, operation, version]);

  const shown = backupsPage(backups, page);
  const actionsOff = actions.busy || backup.isOperationInProgress;
  const chosen = chosenBackups(backups, selected);
  const toggleOne = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const confirmDialog = async () => {
    const current = dialog;
    setDialog(null);
    if (current) await actions.confirm(current, tags);
  };

  const dateOf = (item: DeviceBackupSummary) => new Date(item.createdAt).toLocaleString();
  const nickname = serial ? getDevicePrefs(serial).nickname : undefined;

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
          onDelete={(id) => void actions.deleteDamaged(id)}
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
              setScope(v as BackupScope);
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
        {shown.rows.length === 0 ? (
          <Text size="sm">{noBackupsText(scope, showingDevice)}</Text>
        ) : (
          <BackupLibraryTable
            rows={shown.rows}
            listed={backups.length}
            chosen={chosen.length}
            selecting={selecting}
            selected={selected}
            onToggleOne={toggleOne}
            onToggleAll={() => setSelected(selectAllToggled(backups, chosen))}
            showingDevice={showingDevice}
            connected={connected}
            actionsOff={actionsOff}
            dateOf={dateOf}
            actions={{
              restore: (item) =>
                setDialog({
                  kind: 'restore',
                  backup: item,
                  otherDevice: otherDeviceText(item, { model, serial }),
                }),
              loadProjects: (item) => setDialog({ kind: 'load', backup: item }),
              togglePin: (item) => void actions.togglePin(item),
              editTags: (item) => {
                setTags(item.tags ?? []);
                setDialog({ kind: 'tags', backup: item });
              },
              exportCopy: (item) => void actions.exportCopy(item),
              remove: (item) => setDialog({ kind: 'delete', backup: item }),
            }}
          />
        )}
        {shown.pages > 1 && (
          <Pagination total={shown.pages} value={shown.page} onChange={setPage} />
        )}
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
