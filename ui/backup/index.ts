// What ui/backup offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).
export {
  createBackupArchive,
  createSamplesExport,
  parseBackupArchive,
  getBackupInfo,
} from './archive/BackupArchive';
export { loadBackupForRestore } from './restore/restoreChecks';
export { registerBackup } from './register';
