// Sample pack storage and the pack ZIP: the names the rest of the UI uses.
export { migratePacksToFiles, rescanPackFolders, readWavFormat } from './packMaintenance';
export {
  MAX_IMPORT_FILES,
  MAX_PACK_BYTES,
  IMPORT_BATCH_SIZE,
  isPackAudioFile,
  packDisplayName,
  readPackZip,
  encodeAudioBufferS16,
  decodeToPackWav,
  readPackWav,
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
export { SamplePacksRoute, SamplePacksView } from './page/SamplePacksPage';
