// The project model, library and device transfer: the names other tools use.
export * from './codec';
export * from './conversion/conversionReport';
export { convertProjectForModel, type ConversionResult } from './conversion/convertProject';
export * from './library/libraryTypes';
export {
  openLibraryDatabase,
  closeLibraryDatabaseForTests,
  LIBRARY_DB_NAME,
  LIBRARY_DB_VERSION,
  PROJECTS_STORE,
} from './library/libraryDatabase';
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
} from './library/projectStore';
export { sortProjects } from './library/sortProjects';
export { migrateProjectsToFilesystem, rescanProjectLibrary } from './library/libraryMaintenance';
export { registerProjects } from './register';
export type { ProjectDeviceConnection } from './device/projectDeviceConnection';
export { PROJECT_SLOTS, normalizeProjectSlot, collectProjectSoundIds } from './device/projectSlots';
export {
  pullProjectFromDevice,
  pullAllProjectsFromDevice,
  getDeviceProjectName,
  fetchProjectSoundsFromDevice,
  type PullAllResult,
} from './device/pullProjects';
export { readProjectSounds, type ProjectSoundReads } from './device/projectSamples';
export {
  pushProjectToDevice,
  assertProjectPushable,
  pushWarningNotice,
  MAX_PROJECT_ARCHIVE_BYTES,
  type PushOptions,
  type PushResult,
  type PushWarning,
} from './device/pushProject';
export {
  checkProjectCompatibility,
  type ProjectCompatibility,
} from './device/projectCompatibility';
export {
  verifyUploadedPlacements,
  listedSoundName,
  namesMatch,
  type UploadedSampleRecord,
  type UploadVerification,
} from './placement/verifyUploadedPlacements';
export {
  ConvertProjectModal,
  type ConvertProjectModalProps,
  type ConversionDevice,
} from './conversion/ConvertProjectModal';
export { clearAggregationCache } from './insights/aggregationCache';
export { InsightsPage, InsightsView } from './insights/view/InsightsPage';
export {
  importProjectArchive,
  type ImportOptions,
  type ImportResult,
} from './archive/importProjectArchive';
export { missingSoundsNotice, type MissingSound } from './archive/importNotices';
export { buildProjectPpak } from './archive/projectPpak';
export { MemberClaims } from './archive/memberClaims';
export {
  BACKUP_ARCHIVE_LIMITS,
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
export {
  SaveProjectToLibraryModal,
  type SaveProjectToLibraryModalProps,
} from './view/SaveProjectToLibraryModal';
export { ProjectLibraryPage } from './view/ProjectLibraryPage';
export { ProjectLibraryView } from './view/ProjectLibraryView';
export { PushProjectModal } from './view/PushProjectModal';
export { useProjectLibrary } from './view/useProjectLibrary';
export { useProjectLibraryActions } from './view/useProjectLibraryActions';
export { buildProjectShareBundle, type ShareBundle } from './sharing/shareBundle';
export { useProjectPublish } from './sharing/useProjectPublish';
export { ShareProjectModal } from './sharing/ShareProjectModal';
export {
  createProjectSet,
  getProjectSet,
  listProjectSets,
  updateProjectSet,
  deleteProjectSet,
  normalizeSetMembers,
  MAX_SET_PROJECTS,
  type ProjectSet,
} from './sets/projectSetStore';
export {
  loadProjectSetToDevice,
  backupProjectSet,
  type LoadSetResult,
  type SetBackup,
} from './sets/setOperations';
export { useProjectSets } from './sets/view/useProjectSets';
export { ProjectSetsPage } from './sets/view/ProjectSetsPage';
export { ProjectSetsView } from './sets/view/ProjectSetsView';
