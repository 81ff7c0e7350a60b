// The reminder to back up a connected device that has no recent backup in the library: shown
// once a run for each device, and closed once a later backup makes it untrue.
import { Anchor, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { backupRestoreRoute, deviceBackups, type DeviceBackups } from '../../core';
import { getBackupReminderEnabled } from '../../core/settings/preferences';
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
/** The reminder of each device while it is on screen. */
const reminderShown = new Set<string>();

const reminderId = (serial: string) => `backup-reminder-${serial}`;

function noDevice() {
  return null;
}

const noOperation = () => 'idle';

/**
 * Closes a device's reminder once what it says is no longer so: after a backup ended, the
 * library is asked again, and a backup it now holds (recent enough) closes it. A backup that was
 * cancelled or failed leaves it.
 */
async function closeReminderIfPast(
  serial: string,
  backups: Pick<DeviceBackups, 'latest'>,
  now: number,
): Promise<void> {
  if (!reminderShown.has(serial)) return;
  if (backupReminderText(await backups.latest(serial), now) !== null) return;
  reminderShown.delete(serial);
  notifications.hide(reminderId(serial));
}

export function useBackupReminder(): void {
  const useDevice = shellIntegrations.useConnectedDevice ?? noDevice;
  const device = useDevice();
  const navigate = useNavigate();
  const serial = device && !device.isDemo ? device.serial : null;
  // the library is offered once at start-up, so the same hook is called at every render
  const operation = (deviceBackups.offered()?.useOperation ?? noOperation)();
  const lastOperation = useRef(operation);

  useEffect(() => {
    const before = lastOperation.current;
    lastOperation.current = operation;
    const backups = deviceBackups.offered();
    if (before !== 'backup' || operation === 'backup' || !serial || !backups) return;
    closeReminderIfPast(serial, backups, Date.now()).catch(() => undefined);
  }, [operation, serial]);

  useEffect(() => {
    const backups = deviceBackups.offered();
    const backupPage = backupRestoreRoute.to({ start: 'backup' });
    if (!serial || !backups || !backupPage || remindedThisRun.has(serial)) return;
    let cancelled = false;
    (async () => {
      if (!(await getBackupReminderEnabled())) return;
      const text = backupReminderText(await backups.latest(serial), Date.now());
      if (cancelled || !text || remindedThisRun.has(serial)) return;
      remindedThisRun.add(serial);
      const id = reminderId(serial);
      reminderShown.add(serial);
      notifications.show({
        id,
        title: 'Back up your device',
        color: 'yellow',
        autoClose: 12_000,
        onClose: () => reminderShown.delete(serial),
        closeButtonProps: { 'aria-label': 'Close reminder' },
        message: (
          <>
            <Text size="sm">{text}</Text>
            <Anchor
              component="button"
              size="sm"
              onClick={() => {
                notifications.hide(id);
                void navigate(backupPage);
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
