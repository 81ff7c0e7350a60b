// Offers an update; how insistent it is depends on the update's severity.
import { Alert, Badge, Box, Button, Group, Modal, Progress, Stack, Text } from '@mantine/core';
import { useEffect, useState } from 'react';
import { openLink } from '../analytics/WelcomeDialog';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import { fileNameOfPath } from '../../core/files/fileNames';
import {
  dismissUpdate,
  downloadUpdate,
  getPlatformDownload,
  isNewerThanRunning,
  showInstaller,
} from './updateService';
import {
  severityOf,
  type DownloadProgress,
  type UpdateDownload,
  type UpdateInfo,
} from './updateTypes';
import { formatBytes } from './whatsNew';

const LOOK = {
  critical: { color: 'red', badge: 'Critical Update' },
  recommended: { color: 'cyan', badge: 'Recommended' },
  optional: { color: 'blue', badge: 'Optional Update' },
};

type Phase =
  | { kind: 'idle' }
  | { kind: 'downloading'; progress: DownloadProgress | null }
  | { kind: 'done'; filePath: string }
  | { kind: 'failed'; error: string };

export function UpdateDialog({
  opened,
  onClose,
  updateInfo,
  allowDismiss = true,
}: {
  opened: boolean;
  onClose: () => void;
  updateInfo: UpdateInfo | null;
  allowDismiss?: boolean;
}) {
  const [download, setDownload] = useState<UpdateDownload | null>(null);
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  useEffect(() => {
    if (!updateInfo) return;
    let live = true;
    void getPlatformDownload(updateInfo).then((d) => live && setDownload(d));
    return () => {
      live = false;
    };
  }, [updateInfo]);
  if (!updateInfo) return null;
  // Only a newer version can be insisted on: an answer offering the running or an older
  // version as "critical" never gives a dialog that cannot be closed.
  const severity = isNewerThanRunning(updateInfo) ? severityOf(updateInfo) : 'optional';
  const look = LOOK[severity];
  const critical = severity === 'critical';

  const dismiss = () => {
    if (critical) return;
    if (allowDismiss) dismissUpdate(updateInfo.latestVersion);
    onClose();
  };
  const start = async () => {
    if (!download) return;
    setPhase({ kind: 'downloading', progress: null });
    const result = await downloadUpdate(download, updateInfo.latestVersion, (progress) =>
      setPhase({ kind: 'downloading', progress }),
    );
    setPhase(
      result.success && result.filePath
        ? { kind: 'done', filePath: result.filePath }
        : { kind: 'failed', error: result.error || 'Download failed' },
    );
  };
  const show = async (filePath: string) => {
    try {
      await showInstaller(filePath);
      onClose();
    } catch {
      setPhase({
        kind: 'failed',
        error: `Could not open your Downloads folder. The installer is saved there as ${fileNameOfPath(filePath)}: run it from there to update.`,
      });
    }
  };
  const busy = phase.kind === 'downloading';

  return (
    <Modal
      opened={opened}
      onClose={dismiss}
      size="md"
      centered
      withCloseButton={!critical}
      closeOnEscape={!critical}
      closeOnClickOutside={!critical}
      title={
        <Text fw={700} c={look.color}>
          Update Available
        </Text>
      }
    >
      <Stack gap="sm">
        <Group gap="xs">
          <Text fw={600}>Version {updateInfo.latestVersion}</Text>
          <Badge color={look.color}>{look.badge}</Badge>
        </Group>
        {updateInfo.message && (
          <Text size="sm" c="dimmed">
            {updateInfo.message}
          </Text>
        )}
        {critical && (
          <Alert color="red">
            This update contains critical security fixes or bug fixes. Updating is strongly
            recommended.
          </Alert>
        )}
        <Text size="sm">Currently installed: {updateInfo.currentVersion}</Text>
        {phase.kind === 'idle' && download && download.size > 0 && (
          <Box>
            <Text size="xs" c="dimmed">
              Download size
            </Text>
            <Text size="sm">{formatBytes(download.size)}</Text>
          </Box>
        )}
        {phase.kind === 'downloading' && (
          <Stack gap={4}>
            <Text size="sm">Downloading... {Math.round(phase.progress?.percentage ?? 0)}%</Text>
            <Progress aria-label="Download progress" value={phase.progress?.percentage ?? 0} />
            {phase.progress && (
              <Text size="xs">
                {formatBytes(phase.progress.downloadedBytes)} /{' '}
                {formatBytes(phase.progress.totalBytes)}
              </Text>
            )}
          </Stack>
        )}
        {phase.kind === 'done' && (
          <Alert color="green" title="Download complete and verified!">
            Saved to Downloads folder as {fileNameOfPath(phase.filePath)}. Run it from there to
            update Tamblewick.
          </Alert>
        )}
        {phase.kind === 'failed' && (
          <Alert color="red" title="Download failed">
            {phase.error}
          </Alert>
        )}
        <Group justify="flex-end">
          {phase.kind === 'done' ? (
            <>
              <Button variant="default" onClick={onClose}>
                Close
              </Button>
              <HelpHover
                title="Show in Downloads"
                text="Opens your Downloads folder, where the installer is, so you can run it to update Tamblewick to the latest version."
              >
                <Button color="green" onClick={() => void show(phase.filePath)}>
                  Show in Downloads
                </Button>
              </HelpHover>
            </>
          ) : (
            <>
              {updateInfo.releaseNotes && (
                <HelpHover
                  title="Release Notes"
                  text="View what changed in this update including new features, improvements and bug fixes."
                >
                  <Button
                    variant="default"
                    disabled={busy}
                    onClick={() => openLink(updateInfo.releaseNotes!)}
                  >
                    Release Notes
                  </Button>
                </HelpHover>
              )}
              {phase.kind === 'failed' && (
                <Button variant="outline" color={look.color} onClick={() => void start()}>
                  Retry Download
                </Button>
              )}
              <HelpHover
                title="Download Update"
                text="Downloads the installer to your computer. You can run it when ready to update."
              >
                <Button
                  color={look.color}
                  disabled={!download || busy}
                  loading={busy}
                  onClick={() => void start()}
                >
                  Download Update
                </Button>
              </HelpHover>
            </>
          )}
        </Group>
        {critical && (
          <Text size="xs" c="dimmed">
            Critical updates cannot be dismissed. Please update as soon as possible.
          </Text>
        )}
      </Stack>
    </Modal>
  );
}
