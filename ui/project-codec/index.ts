// The project codec and model below the tools: archive decoding and checks, the tar walker,
// the slice of the device a project transfer uses, and a project's sound reads.
export * from './codec';
export { resizedCopy } from './codec/littleEndian';
export {
  BACKUP_ARCHIVE_LIMITS,
  MAX_PROJECT_ARCHIVE_BYTES,
  METADATA_MEMBER_BYTES,
  PROJECT_MEMBER_BYTES,
  SOUND_MEMBER_BYTES,
} from './archive/archiveBounds';
export {
  type SettingsNotKept,
  type SettingsSource,
  settingsNotKeptOf,
  settingsNotKeptText,
  soundSettingsFromFile,
} from './archive/backupSoundSettings';
export { MemberClaims } from './archive/memberClaims';
export {
  findDeviceFolder,
  holdProjectDevice,
  projectConnectionOf,
  projectLog,
  soundListingOrEmpty,
  type ProjectDeviceConnection,
  type SoundListing,
} from './device/projectDeviceConnection';
export {
  buildProjectSamples,
  readProjectSounds,
  type LibrarySample,
  type ProjectSoundReads,
} from './device/projectSamples';
export { PROJECT_SLOTS, collectProjectSoundIds, normalizeProjectSlot } from './device/projectSlots';
export {
  verifyUploadedPlacements,
  listedSoundName,
  namesMatch,
  type UploadedSampleRecord,
  type UploadVerification,
} from './placement/verifyUploadedPlacements';
export {
  getProjectCache,
  saveProjectCache,
  clearProjectCache,
  followProjectWrites,
  getProjectsUsingSlot,
  syncProjectCache,
  PROJECT_CACHE_DB,
  type ProjectCache,
  type CachedProjectInfo,
} from './device/projectCache';
export * from './backup/backupTypes';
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
} from './backup/BackupArchive';
export { damagedText } from './backup/damagedText';
export * from './backup/sampleNames';
export { noGaps, hasGaps, joinAnd, describeGaps, unreadText } from './backup/backupGaps';
export {
  allDamaged,
  backupLacksText,
  describeDamaged,
  describeMissingMembers,
  findDamagedProjects,
  findMissingMembers,
  loadBackupForRestore,
  uncheckedProjects,
  uncheckedProjectsText,
  withoutDamaged,
} from './backup/backupChecks';
