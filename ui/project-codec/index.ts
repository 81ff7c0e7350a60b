// What ui/project-codec offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { MAX_PROJECT_ARCHIVE_BYTES, PROJECT_MEMBER_BYTES } from './archive/archiveBounds';
export {
  type SettingsNotKept,
  settingsNotKeptOf,
  settingsNotKeptText,
  settingsNotKeptWritten,
  type SettingsSource,
} from './archive/backupSoundSettings';
export {
  formatFileSize,
  getBackupInfo,
  parseBackupArchive,
  validateBackupCompatibility,
} from './backup/BackupArchive';
export {
  allDamaged,
  backupLacksText,
  describeDamaged,
  describeMissingMembers,
  describeUnchecked,
  findMissingMembers,
  loadBackupForRestore,
  mendedText,
  uncheckedText,
  withoutDamaged,
} from './backup/backupChecks';
export { describeGaps, hasGaps, noGaps, unreadText } from './backup/backupGaps';
export { refusalTextFor } from './backup/backupRefusal';
export {
  type BackupGaps,
  type BackupManifest,
  crc32Schema,
  slotSchema,
  type UncheckedMembers,
} from './backup/backupSchemas';
export {
  BACKUP_ZIP_LEVEL,
  type BackupSampleInput,
  type DamagedMember,
  type ParsedBackup,
  type ParsedBackupSample,
} from './backup/backupTypes';
export {
  createBackupArchive,
  createSamplesExport,
  generateBackupFilename,
  generateSamplesExportFilename,
} from './backup/backupWriter';
export { damagedText, damageText } from './backup/damagedText';
export { cappedList } from './backup/listText';
export { cleanFileNamePart, utcDate } from './backup/sampleNames';
export { soundPayload } from './backup/soundPayload';
export { decodeFxSettings } from './codec/fxSettingsCodec';
export { buildGroupSummaries, enrichProjectSoundNames } from './codec/groupSummaries';
export { resizedCopy } from './codec/littleEndian';
export { resizePad } from './codec/padCodec';
export { decodeDeviceProject, decodeProject, encodeProject } from './codec/projectCodec';
export {
  type AutomationEvent,
  emptyGroups,
  type FxSettings,
  GROUP_LETTERS,
  type GroupLetter,
  type GroupSummary,
  normalizeProjectBpm,
  type NoteEvent,
  OFFSET_NOT_APPLICABLE,
  PADS_PER_GROUP,
  type PatternEvent,
  type ProjectModel,
  type ProjectPad,
  type ProjectPattern,
  type ProjectScene,
  type ProjectSettings,
  TICKS_PER_BAR,
  TICKS_PER_BEAT,
} from './codec/projectModel';
export { extractTar, TarReadError, walkTar, writeTar } from './codec/tarContainer';
export { type LibrarySample, librarySampleSchema } from './device/librarySample';
export {
  clearProjectCache,
  followProjectWrites,
  getProjectCache,
  getProjectsUsingSlot,
  saveProjectCache,
  syncProjectCache,
} from './device/projectCache';
export {
  findDeviceFolder,
  holdProjectDevice,
  projectConnectionOf,
  type ProjectDeviceConnection,
  projectLog,
  READ_ONLY_WRITES,
  readSoundListing,
  soundListingOrEmpty,
} from './device/projectDeviceConnection';
export { buildProjectSamples, readProjectSounds } from './device/projectSamples';
export { collectProjectSoundIds, normalizeProjectSlot, PROJECT_SLOTS } from './device/projectSlots';
export {
  namesMatch,
  type UploadedSampleRecord,
  verifyUploadedPlacements,
} from './placement/verifyUploadedPlacements';
