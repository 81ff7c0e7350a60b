// The file manager: the names other tools and the shell use.
export * from './model/slotModel';
export * from './model/slotFilters';
export * from './model/slotView';
export * from './recycle-bin/recycleBinStore';
export * from './loader/listSync';
export * from './transfer/soundFiles';
export * from './model/freeSlots';
export { FileManagerController } from './loader/FileManagerController';
export type { FileManagerState, PlaybackLocation } from './loader/FileManagerController';
export { useSlotView } from './view/useSlotView';
export { SlotFilterBar } from './view/SlotFilterBar';
export { RecycleBinModal } from './recycle-bin/RecycleBinModal';
export { FileManagerPage } from './view/FileManagerPage';
export { registerFileManager } from './register';
export {
  PendingUploadProvider,
  usePendingUpload,
  type PendingUploadApi,
  type PendingBatchUpload,
  type PendingBatchSample,
} from './pending/PendingUploadProvider';
export type { WriteBackSample } from './pending/PendingUploadProvider';
export {
  buildWriteBackMetadata,
  captureSlotSettings,
  sanitiseSlotSettings,
  type SettingsSource,
  type SlotSettings,
  type WriteBackMetadataInput,
  type WriteBackPlacement,
} from './operations/slotSettings';
export {
  decodeRawPcm,
  isLoopOrMultiRegion,
  isTransportFailure,
  optimisePcm,
  planOptimisation,
} from './operations/optimise';
export { useWriteBack } from './view/useWriteBack';
