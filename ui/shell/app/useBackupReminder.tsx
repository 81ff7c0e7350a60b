import { Anchor, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { backupRestoreRoute, deviceBackups } from '../../core';
import { getBackupReminderEnabled } from '../../core/preferences';
import { shellIntegrations } from '../../core/registry';

export const BACKUP_REMINDER_AGE_MS = 2_592_000_000;

export function backupReminderText(
  latest: { createdAt: number } | null,
  now: number,
): string | null {
  if (!latest)
    return 'You have no backup for this device yet.  A quick backup keeps your projects and samples safe.';
  if (now - latest.createdAt > BACKUP_REMINDER_AGE_MS) {
    return 'It has been a while since your last backup.  A quick backup keeps your projects and samples safe.';
  }
  return null;
}

const remindedThisRun = new Set<string>();

function noDevice() {
  return null;
}

export function useBackupReminder(): void {
  const useDevice = shellIntegrations.useConnectedDevice ?? noDevice;
  const device = useDevice();
  const navigate = useNavigate();
  const serial = device && !device.isMock ? device.serial : null;

  useEffect(() => {
    const backups = deviceBackups.offered();
    const backupPage = backupRestoreRoute.to();
    if (!serial || !backups || !backupPage || remindedThisRun.has(serial)) return;
    let cancelled = false;
    (async () => {
      if (!(await getBackupReminderEnabled())) return;
      const text = backupReminderText(await backups.latest(serial), Date.now());
      if (cancelled || !text || remindedThisRun.has(serial)) return;
      remindedThisRun.add(serial);
      const id = `backup-reminder-${serial}`;
      notifications.show({
        id,
        title: 'Back up your device',
        color: 'yellow',
        autoClose: 12_000,
        closeButtonProps: { 'aria-label': 'Close reminder' },
        message: (
          <>
            <Text size="sm">{text}</Text>
            <Anchor
              component="button"
              size="sm"
              onClick={() => {
                notifications.hide(id);
                navigate(backupPage);
              }}
            >
              Back up now
            </Anchor>
          </>
        ),
      });
    })().catch(() => undefined);
    return () => {
      cancelled = true;
    };
  }, [serial, navigate]);
}
