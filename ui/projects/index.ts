// The project model, library and device transfer: the names other tools use.
export * from './conversion/conversionReport';
export { convertProjectForModel, type ConversionResult } from './conversion/convertProject';
export { registerProjects } from './register';
export {
  pushProjectToDevice,
  assertProjectPushable,
  pushWarningNotice,
  type PushOptions,
  type PushResult,
  type PushWarning,
} from './device/pushProject';
export {
  checkProjectCompatibility,
  type ProjectCompatibility,
} from './device/projectCompatibility';
export {
  ConvertProjectModal,
  type ConvertProjectModalProps,
  type ConversionDevice,
} from './conversion/ConvertProjectModal';
export { clearAggregationCache } from './insights/aggregationCache';
export { InsightsPage, InsightsView } from './insights/view/InsightsPage';
export { buildProjectPpak } from './archive/projectPpak';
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
