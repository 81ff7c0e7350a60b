// The project model, library and device transfer: the names other tools use.
export * from './codec';
export * from './conversion/conversionReport';
export { convertProjectForModel, type ConversionResult } from './conversion/convertProject';
