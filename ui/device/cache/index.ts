export * from './factorySounds';
export * from './slotNames';
export * from './deviceCache';
export * from './sampleCache';
export * from './sampleWriteBatch';
export * from './SampleCacheSync';
export * from './deviceWrites';
