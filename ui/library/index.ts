// What ui/library offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { buildPackZip, exportPackZip, packReadme } from './packs/SamplePackZip';
export { cleanupPartialPack, type PackNotice } from './packs/cleanupPartialPack';
export { inParallel } from './packs/inParallel';
export { packLog } from './packs/packErrors';
export { packFolders, removePackFolder, spillPackToFiles } from './packs/packFolders';
export {
  checkStoredPack,
  isSafePackId,
  type OnDamagedRecord,
  type PackSample,
  type SamplePack,
  type SamplePackSummary,
} from './packs/packRecords';
export {
  addSamplePack,
  appendSamplesToPack,
  appendSampleToPack,
  deleteSamplePack,
  duplicateSamplePack,
  getPackEntry,
  getPackEntryFile,
  getSamplePack,
  listSamplePacks,
  recordPackEvent,
  updateSamplePack,
} from './packs/packStore';
export {
  buildPackSummary,
  type CancelToken,
  type NewPackSample,
  OperationCancelledError,
  PACK_SUMMARY_STORE,
  PACKS_STORE,
  throwIfCancelled,
} from './packs/packTypes';
export {
  DamagedArchiveError,
  importEverythingElseText,
  unplayedDamageText,
} from './projects/backupImport';
export { addProjectsTogether, sweepInterruptedImports } from './projects/importCommit';
export { missingSoundsNotice } from './projects/importNotices';
export { importProjectArchive, type ImportResult } from './projects/importProjectArchive';
export {
  isDamaged,
  LIBRARY_COPY_ADVICE,
  libraryCopyDamage,
  libraryCopyDamageText,
} from './projects/libraryCopies';
export {
  closeLibraryDatabaseForTests,
  LIBRARY_DB_NAME,
  openLibraryDatabase,
} from './projects/libraryDatabase';
export {
  migrateProjectsNow,
  rescanProjectFolders,
  rescanProjectLibrary,
} from './projects/libraryMaintenance';
export type { LibraryProject } from './projects/libraryRecords';
export {
  DEFAULT_PROJECT_SORT,
  LIBRARY_SORT_KEY,
  type LibraryProjectArchive,
  type LibraryProjectMetadata,
  type NewLibraryProject,
  type ProjectSort,
} from './projects/libraryTypes';
export {
  addProject,
  deleteProject,
  duplicateProject,
  forEachProjectArchive,
  getAllTags,
  getProject,
  getProjectMetadata,
  getProjectSize,
  listProjects,
  matchesProjectQuery,
  updateProject,
} from './projects/projectStore';
export {
  fetchProjectSoundsFromDevice,
  getDeviceProjectName,
  pullAllProjectsFromDevice,
  pullProjectFromDevice,
} from './projects/pullProjects';
export { sortProjects } from './projects/sortProjects';
export {
  newRecordFolderName,
  readRecordPlace,
  RecordFolders,
  type RecordPlace,
} from './recordFolders';
