// The typed hand-offs between tools: each declares its message once, one tool offers it and
// others take it, so no tool imports another.
export { defineHandoff, type Handoff } from './handoff';
export { type BatchFileOrigin, type BatchIntake, batchIntake } from './batchIntake';
export type { DeviceSoundRecord } from './deviceSoundRecord';
export {
  deviceBackups,
  type BackupOperation,
  type BackupSummary,
  type DeviceBackups,
} from './deviceBackups';
export { type TakeEditorFile, editorFileFromStems } from './editorFileFromStems';
export {
  type SampleFormat,
  type PendingUpload,
  type PendingBatchSample,
  type WriteBackSample,
  type PendingBatchUpload,
  type FileManagerIntake,
  type UseFileManagerIntake,
  fileManagerIntake,
} from './fileManagerIntake';
export {
  type HeldDeviceJob,
  type RunFullDeviceBackup,
  type UseFullDeviceBackup,
  fullDeviceBackup,
} from './fullDeviceBackup';
export { projectSetList, type ListProjectSets, type ProjectSetSummary } from './projectSetList';
export { type ProjectSharingService, projectSharing } from './projectSharing';
export {
  useSampleEditorIntake,
  SAMPLE_EDITOR_ROUTE,
  type EditorMode,
  type BitDepthSetting,
  type EditorParamKey,
  type DeviceOrigin,
  type LoadedAudioInfo,
  type LoadFilePayload,
  type EditorIntakeStep,
  type EditorSampleView,
  type SampleEditorIntake,
  type UseSampleEditorIntake,
  sampleEditorIntake,
} from './sampleEditorIntake';
export {
  sampleEditorLoader,
  type RenderedEditorSample,
  type SampleEditorLoader,
} from './sampleEditorLoader';
export {
  SaveProjectToLibraryDialog,
  type SaveProjectToLibraryModalProps,
  saveProjectDialog,
} from './saveProjectDialog';
export { buildSlotSettingEdits, SLOT_SETTING_EDIT_KEYS } from './writeBackEdits';
export { type StemsStatus, type UseStemsStatus, stemSplitterStatus } from './stemSplitterStatus';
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
