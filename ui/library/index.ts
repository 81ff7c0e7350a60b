// The record libraries below the tools: the library database, the project library's records
// and folders, its import and its pulls from the device.
export {
  openLibraryDatabase,
  closeLibraryDatabaseForTests,
  LIBRARY_DB_NAME,
  LIBRARY_DB_VERSION,
  PROJECTS_STORE,
} from './projects/libraryDatabase';
export {
  omitKeys,
  withoutBytes,
  type LibrarySample,
  type LibraryProject,
  type LibraryProjectMetadata,
  type LibraryProjectArchive,
  type NewLibraryProject,
  type ProjectSortField,
  type ProjectSort,
  LIBRARY_SORT_KEY,
  DEFAULT_PROJECT_SORT,
} from './projects/libraryTypes';
export {
  getProject,
  getProjectMetadata,
  getProjectSize,
  listProjects,
  forEachProjectArchive,
  searchProjects,
  getAllTags,
  addProject,
  updateProject,
  deleteProject,
  duplicateProject,
  matchesProjectQuery,
} from './projects/projectStore';
export { sortProjects } from './projects/sortProjects';
export { addProjectsTogether, sweepInterruptedImports } from './projects/importCommit';
export {
  migrateProjectsNow,
  migrateProjectsToFilesystem,
  rescanProjectFolders,
  rescanProjectLibrary,
} from './projects/libraryMaintenance';
export {
  pullProjectFromDevice,
  pullAllProjectsFromDevice,
  getDeviceProjectName,
  fetchProjectSoundsFromDevice,
  type PullAllResult,
} from './projects/pullProjects';
export {
  importProjectArchive,
  type ImportOptions,
  type ImportResult,
} from './projects/importProjectArchive';
export { missingSoundsNotice, type MissingSound } from './projects/importNotices';
export {
  DamagedArchiveError,
  importEverythingElseText,
  unplayedDamageText,
} from './projects/backupImport';
export {
  newRecordFolderName,
  RecordFolders,
  type OrphanOutcome,
  type OrphanRescan,
  type RecordFolderKind,
} from './recordFolders';
export {
  sampleByteLength,
  buildPackSummary,
  isSafePackId,
  safeIdOrNew,
  throwIfCancelled,
  type PackSample,
  type SamplePack,
  type NewPackSample,
  type NewSamplePack,
  type SamplePackPatch,
  type PackSampleSummary,
  type SamplePackSummary,
  PACKS_STORE,
  PACK_SUMMARY_STORE,
  OperationCancelledError,
  type CancelToken,
} from './packs/packTypes';
export {
  getSamplePack,
  getPackEntry,
  listSamplePacks,
  addSamplePack,
  appendSampleToPack,
  appendSamplesToPack,
  updateSamplePack,
  deleteSamplePack,
  duplicateSamplePack,
  recordPackEvent,
} from './packs/packStore';
export { packLog, packNotFound, sessionLogTagged } from './packs/packErrors';
export { inParallel } from './packs/inParallel';
export { packFolders, removePackFolder, spillPackToFiles } from './packs/packFolders';
export {
  cleanupPartialPack,
  type PackNotice,
  type PartialPackCleanup,
} from './packs/cleanupPartialPack';
export {
  exportPackZip,
  sanitisePackFileName,
  buildPackZip,
  packReadme,
  type PackManifest,
  type PackManifestSample,
  type PackExportResult,
} from './packs/SamplePackZip';
