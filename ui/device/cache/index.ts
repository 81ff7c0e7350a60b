export * from './factorySounds';
export * from './slotNames';
export * from './deviceCache';
export * from './sampleCache';
export * from './SampleCacheSync';
export * from './deviceWrites';
