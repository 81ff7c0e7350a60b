// "Restore from Backup": a project backup into a chosen project slot or a full device backup,
// with a preview of what will change, the replace switch, and progress.
import {
  Alert,
  Badge,
  Button,
  Card,
  Checkbox,
  Group,
  ScrollArea,
  Select,
  Stack,
  Switch,
  Tabs,
  Text,
  Title,
} from '@mantine/core';
import { useEffect, useRef } from 'react';
import { formatFileSize } from '../../project-codec';
import { DamagedBackupOffer } from './DamagedBackupOffer';
import { BACKUP_HELP, Help } from './backupHelp';
import { ProgressBlock } from './ProgressBlock';
import { WarningAlert } from '../../core';
import { describeGaps } from '../../project-codec';
import { describeMissingMembers, mendedText, uncheckedText } from '../../project-codec';
import { incompatibleText } from '../restore/restoreChecks';
import { uncheckedWritten } from '../restore/restoreOutcome';
import {
  collisionHint,
  leftOutNotice,
  missingMembersText,
  partialBackupText,
  previewLines,
  replaceSwitchLabel,
  settingsNoticeText,
  unplaceableText,
} from './restoreTexts';
import type { BackupRestoreController } from './useBackupRestoreController';
import type { RestoreMode } from './useRestoreChoices';
import { PROJECT_OPTIONS } from './viewTexts';

export function RestoreSection({ controller: c }: { controller: BackupRestoreController }) {
  const { backup, state, connected } = c;
  // a restore that stopped is said in this card, and the card brings it into view
  const stoppedAlert = useRef<HTMLDivElement>(null);
  // (again once the preview read afterwards has changed what stands above it)
  useEffect(() => {
    if (state.restoreError) stoppedAlert.current?.scrollIntoView({ block: 'nearest' });
  }, [state.restoreError, state.restorePreview]);
  const mode = c.restoreMode;
  const target = c.targetProject;
  const replacing = c.overwriteCollisions;
  const withoutMissing = c.restoreWithoutMissing;
  const busy = backup.isOperationInProgress;
  const preview = state.restorePreview;
  const analysis = preview?.analysis;
  const restoreDone =
    state.progress?.phase === 'complete' && state.operation === 'idle' && !state.pendingRestore;
  // A restore that ended with work left keeps its backup and its last line.
  const lastRun = state.progress?.phase === 'complete' && state.operation === 'idle';

  const figures = analysis && (replacing ? analysis.withOverwrite : analysis);
  const unplaceable = figures?.unplaceable ?? [];
  const showSwitch = (analysis?.withOverwrite.overwriteSlots.length ?? 0) > 0;
  const checks = preview?.checks;
  const hasMissing = !!checks && checks.missingSounds.length + checks.missingProjects.length > 0;
  const incompatible = checks?.incompatible ?? [];
  const leftOut = checks?.damaged ?? [];
  const settingsLost = checks ? settingsNoticeText(checks, figures) : '';
  const unchecked = checks
    ? uncheckedText(uncheckedWritten(checks.unchecked, figures?.exactMatches ?? []))
    : '';
  const mended = checks ? mendedText(checks.mended) : '';
  const blocked =
    unplaceable.length > 0 || incompatible.length > 0 || (hasMissing && !withoutMissing);

  const fileButton = (which: RestoreMode, text: string, accept: string) => (
    <>
      <input
        ref={(el) => c.registerFileInput(which, el)}
        type="file"
        accept={accept}
        hidden
        aria-label={text}
        onChange={(event) => c.handleFileSelected(event.currentTarget.files?.[0])}
      />
      {!state.pendingRestore && !restoreDone && (
        <Group>
          <Help
            entry={which === 'project' ? BACKUP_HELP.chooseProjectFile : BACKUP_HELP.chooseFullFile}
          >
            <Button
              variant="light"
              disabled={!connected || busy}
              onClick={() => c.chooseFile(which)}
            >
              {text}
            </Button>
          </Help>
        </Group>
      )}
    </>
  );

  return (
    <Card withBorder data-tour="backup-restore.restore">
      <Stack gap="sm">
        <div>
          <Title order={2} size="h3">
            Restore from Backup
          </Title>
          <Text size="sm" c="dimmed">
            Upload samples from a backup file to your device
          </Text>
        </div>
        <Tabs value={mode} onChange={(v) => v && c.setRestoreMode(v as RestoreMode)}>
          <Help entry={BACKUP_HELP.restoreType}>
            <Tabs.List>
              {/* A loaded backup stays with the tab it was chosen on. */}
              <Tabs.Tab value="project" disabled={busy || (!!preview && mode !== 'project')}>
                Restore Project
              </Tabs.Tab>
              <Tabs.Tab value="full" disabled={busy || (!!preview && mode !== 'full')}>
                Restore Full Device
              </Tabs.Tab>
            </Tabs.List>
          </Help>
          <Tabs.Panel value="project" pt="sm">
            <Stack gap="xs">
              <Text size="sm">
                Select a project backup file (.ppak). You can restore it to any project slot
                (P01-P09). The tool will automatically skip restoring samples if they exist on the
                device.
              </Text>
              {fileButton('project', 'Select Project Backup (.ppak)', '.ppak')}
              {preview && (
                <Help entry={BACKUP_HELP.restoreTarget}>
                  <Select
                    label="Restore to Project"
                    description="Choose which project slot to restore this backup to"
                    data={PROJECT_OPTIONS}
                    value={target}
                    allowDeselect={false}
                    onChange={(v) => v && c.setTargetProject(v)}
                    maw={280}
                  />
                </Help>
              )}
            </Stack>
          </Tabs.Panel>
          <Tabs.Panel value="full" pt="sm">
            <Stack gap="xs">
              <Text size="sm">
                Select a full device backup file (.pak). This will restore all samples and all 9
                projects to your device. The tool will automatically skip duplicate samples to save
                time.
              </Text>
              {fileButton('full', 'Select Full Device Backup (.pak)', '.pak')}
            </Stack>
          </Tabs.Panel>
        </Tabs>
        {preview && (
          <Card withBorder bg="var(--mantine-color-body)">
            <Stack gap={6}>
              <Group gap="xs">
                <Text fw={600}>Backup: {preview.backupInfo.deviceModel}</Text>
                <Badge>{mode === 'full' ? 'Full Device' : 'Project'}</Badge>
              </Group>
              <Text size="sm">
                {preview.slotsInBackup.length} samples in backup (
                {formatFileSize(preview.totalSizeBytes)})
              </Text>
              {figures &&
                previewLines(figures).map((line) => (
                  <Text size="sm" key={line}>
                    {line}
                  </Text>
                ))}
              {figures && <Text size="sm">Upload: {formatFileSize(figures.bytesToUpload)}</Text>}
              {analysis && analysis.collisions.length > 0 && (
                <Stack gap={4}>
                  {showSwitch && (
                    <Help entry={BACKUP_HELP.replaceSwitch}>
                      <Switch
                        label={replaceSwitchLabel(analysis.collisions.length)}
                        description="Off by default: the backup samples go to free slots and nothing on your device is replaced. Turn this on only if you want the backup to take these slots back."
                        checked={replacing}
                        disabled={busy}
                        onChange={(e) => c.setOverwriteCollisions(e.currentTarget.checked)}
                      />
                    </Help>
                  )}
                  <ScrollArea.Autosize mah={220}>
                    <Stack gap={2}>
                      {analysis.collisions.map((c) => (
                        <Text size="sm" key={c.slot}>
                          Slot {c.slot}
                          {c.deviceName ? `: ${c.deviceName}` : ''}
                          {c.reason === 'unverified'
                            ? ' (same length, content could not be compared)'
                            : ''}{' '}
                          — {collisionHint(c, replacing)}
                        </Text>
                      ))}
                    </Stack>
                  </ScrollArea.Autosize>
                </Stack>
              )}
            </Stack>
          </Card>
        )}
        {state.damagedBackup && (
          <DamagedBackupOffer
            damaged={state.damagedBackup.damaged}
            busy={busy || !connected}
            asking={c.askingEverythingElse}
            onAsk={c.askEverythingElse}
            onCancel={c.cancelEverythingElse}
            onConfirm={() => void c.handleRestoreEverythingElse()}
          />
        )}
        {leftOut.length > 0 && (
          <WarningAlert title="Left Out Of This Restore">{leftOutNotice(leftOut)}</WarningAlert>
        )}
        {unchecked && <WarningAlert title="Not Checked">{unchecked}</WarningAlert>}
        {mended && <WarningAlert title="Mended For The Device">{mended}</WarningAlert>}
        {settingsLost && (
          <WarningAlert title="Settings Not In This Backup">{settingsLost}</WarningAlert>
        )}
        {checks?.partial && (
          <WarningAlert title="Partial Backup">
            {partialBackupText(describeGaps(checks.partial))}
          </WarningAlert>
        )}
        {hasMissing && checks && (
          <WarningAlert title="Files Missing From This Backup">
            <Stack gap="xs">
              <Text size="sm">{missingMembersText(describeMissingMembers(checks))}</Text>
              <Checkbox
                label="Restore the rest without them"
                checked={withoutMissing}
                disabled={busy}
                onChange={(e) => c.setRestoreWithoutMissing(e.currentTarget.checked)}
              />
            </Stack>
          </WarningAlert>
        )}
        {incompatible.length > 0 && checks && (
          <Alert color="red" title="Not Compatible With This Device">
            {incompatibleText(incompatible, checks.deviceModel)}
          </Alert>
        )}
        {unplaceable.length > 0 && (
          <Alert color="red" title="Not Enough Free Slots">
            {unplaceableText(unplaceable, (analysis?.collisions.length ?? 0) > 0 && !replacing)}
          </Alert>
        )}
        {(state.operation === 'restore' || restoreDone || lastRun) && state.progress && (
          <ProgressBlock progress={state.progress} />
        )}
        {state.restoreError && (
          <Alert
            color="red"
            title="Restore Stopped"
            withCloseButton
            closeButtonLabel="Dismiss error"
            onClose={backup.clearError}
            data-testid="restore-error"
            ref={stoppedAlert}
          >
            {state.restoreError}
          </Alert>
        )}
        {(preview || restoreDone) && (
          <Group>
            {!restoreDone && (
              <Help entry={BACKUP_HELP.restoreButton}>
                <Button
                  onClick={() => void c.handleRestore()}
                  disabled={!connected || busy || blocked}
                  loading={state.operation === 'restore'}
                >
                  {mode === 'project' ? `Restore to Project ${target}` : 'Restore Full Device'}
                </Button>
              </Help>
            )}
            <Help entry={BACKUP_HELP.cancelRestore}>
              <Button variant="default" onClick={c.handleCancelRestore}>
                {restoreDone ? 'Dismiss' : 'Cancel'}
              </Button>
            </Help>
          </Group>
        )}
      </Stack>
    </Card>
  );
}
