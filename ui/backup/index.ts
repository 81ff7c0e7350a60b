// Backup and restore: the names other tools use.
export * from './restore/restoreTypes';
export {
  planRestorePlacements,
  computeRestorePlan,
  freeSlotSearchOrder,
  claimFreeSlot,
  restoreZoneFor,
  sameSampleContent,
} from './restore/planRestore';
export { gatherRestoreInputs, sampleDigest } from './restore/restoreInputs';
export {
  analyzeRestore,
  summariseRestore,
  executeSmartRestore,
  verifyOverwriteLanded,
} from './restore/smartRestore';
export {
  scanTarPadReferences,
  rewriteTarPadReferences,
  collectTarSoundIds,
  type PadReference,
} from './restore/tarPadReferences';
export * from './operations/backupConnection';
export { buildEmptyProjectTar } from './operations/emptyProjectTar';
export {
  backupFullDevice,
  clearAllSamples,
  clearDeviceProject,
  clearAllProjectsOnDevice,
  factoryResetDevice,
  describeDevice,
} from './operations/deviceBackups';
export {
  backupProjectWithSamples,
  backupAllProjects,
  findProjectSampleSlots,
  PROJECT_IDS,
} from './operations/projectBackups';
export { exportAllSamples } from './operations/sampleExport';
export {
  saveDeviceBackup,
  updateDeviceBackup,
  deleteDeviceBackup,
  listDeviceBackups,
  getLatestDeviceBackup,
  readDeviceBackupData,
  getDeviceBackupsSize,
  rescanDeviceBackups,
  setDeviceBackupFolderStore,
  type DeviceBackupSummary,
  type SaveDeviceBackupInput,
} from './library/deviceBackupLibrary';
export {
  BackupProvider,
  useBackup,
  saveBackupFile,
  type BackupApi,
} from './provider/BackupProvider';
export { type BackupState, type BackupOperation } from './provider/BackupController';
export { registerBackup } from './register';
export { formatBackupAge } from './views/formatBackupAge';
