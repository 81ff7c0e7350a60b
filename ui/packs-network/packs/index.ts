// Sample pack storage and the pack ZIP: the names the rest of the UI uses.
export * from './packTypes';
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
} from './packStore';
export { migratePacksToFiles, rescanPackFolders, readWavFormat } from './packMaintenance';
export {
  exportPackZip,
  sanitisePackFileName,
  buildPackZip,
  type PackManifest,
  type PackManifestSample,
  type PackExportResult,
} from './SamplePackZip';
export {
  MAX_IMPORT_FILES,
  MAX_PACK_BYTES,
  IMPORT_BATCH_SIZE,
  isPackAudioFile,
  packDisplayName,
  readPackZip,
  encodeAudioBufferS16,
  decodeToPackWav,
  type AudioDecoder,
  type ImportSource,
  type PackWav,
} from './packImportFiles';
export {
  planFolderImport,
  importIntoNewPack,
  type FolderFile,
  type FolderPlan,
  type ImportItem,
  type ImportProgress,
  type ImportRun,
  type ImportOutcome,
} from './packImport';
export { registerSamplePacks } from './register';
export { cleanupPartialPack, type PackNotice, type PartialPackCleanup } from './cleanupPartialPack';
export { SamplePacksRoute, SamplePacksView } from './page/SamplePacksPage';
