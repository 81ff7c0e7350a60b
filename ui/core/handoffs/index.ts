// The typed hand-offs between tools: each declares its message once, one tool offers it and
// others take it, so no tool imports another.
export * from './handoff';
export * from './batchIntake';
export {
  deviceBackups,
  type BackupOperation,
  type BackupSummary,
  type DeviceBackups,
} from './deviceBackups';
export * from './editorFileFromStems';
export * from './fileManagerIntake';
export * from './fullDeviceBackup';
export { projectSetList, type ListProjectSets, type ProjectSetSummary } from './projectSetList';
export * from './projectSharing';
export * from './sampleEditorIntake';
export {
  sampleEditorLoader,
  type RenderedEditorSample,
  type SampleEditorLoader,
} from './sampleEditorLoader';
export * from './saveProjectDialog';
export * from './writeBackEdits';
export * from './stemSplitterStatus';
export {
  autoSamplerRoute,
  backupRestoreRoute,
  batchProcessorRoute,
  fileManagerRoute,
  insightsRoute,
  projectLibraryRoute,
  projectSetsRoute,
  projectViewerRoute,
  samplePacksRoute,
  sampleEditorRoute,
  stemSplitterRoute,
  velloranNetworkRoute,
  type ToolRoute,
  type ToolRouteName,
} from './toolRoute';
