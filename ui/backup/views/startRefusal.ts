// A backup screen call that refuses to start (another operation runs, no device) is told at
// once: logged, counted and shown in a notice.
import { notifications } from '@mantine/notifications';
import { appAnalytics, errorText, sessionLog } from '../../core';

export const CLOSABLE = { closeButtonProps: { 'aria-label': 'Close notification' } };

export function tellRefused(name: string, error: unknown): void {
  const message = errorText(error);
  sessionLog('error', `[Backup] ${name}: ${message}`);
  void appAnalytics
    .trackError(name, 'backup_restore', { message })
    .catch((e: unknown) => console.debug('[Backup] analytics failed:', e));
  notifications.show({ ...CLOSABLE, color: 'red', title: 'Could not start', message });
}
