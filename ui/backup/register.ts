// Plugs backup and restore into the app: its provider and the "/backup-restore" page.
import { registerPage, registerProvider } from '../core/registry';
import { BackupProvider } from './provider/BackupProvider';
import { BackupRestorePage } from './views/BackupRestorePage';

let registered = false;

export function registerBackup(): void {
  if (registered) return;
  registered = true;
  registerProvider('BackupProvider', BackupProvider);
  registerPage('/backup-restore', BackupRestorePage);
}
