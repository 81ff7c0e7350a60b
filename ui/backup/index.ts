// Backup and restore: the names other tools use.
export * from './archive/backupTypes';
export {
  createBackupArchive,
  createSamplesExport,
  generateBackupFilename,
  generateSamplesExportFilename,
  parseBackupArchive,
  getBackupInfo,
  validateBackupCompatibility,
  isBackupFile,
  formatFileSize,
} from './archive/backupArchive';
