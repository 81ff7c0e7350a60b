// The file manager: the names other tools and the shell use.
export * from './model/slotModel';
export * from './model/slotFilters';
export * from './model/slotView';
export * from './recycle-bin/recycleBinStore';
export * from './loader/listSync';
export * from './transfer/soundFiles';
