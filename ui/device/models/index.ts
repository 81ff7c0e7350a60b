export * from './deviceModels';
export * from './storageFigures';
export * from './devicePrefs';
export * from './deviceFamily';
