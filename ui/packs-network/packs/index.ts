// Sample pack storage and the pack ZIP: the names the rest of the UI uses.
export * from './packTypes';
export {
  getSamplePack,
  getPackEntry,
  listSamplePacks,
  addSamplePack,
  appendSampleToPack,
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
} from './packZip';
export { registerSamplePacks } from './register';
