// The shell's public names, one place for every subsystem to import from.
export * from './sessionLog';
export * from './constants';
export * from './platform';
export * from './featureFlags';
export * from './preferences';
export * from './accessibility';
export * from './libraryStorage';
export * from './eventLog';
export * from './shareFile';
export * from './analytics';
export * from './checklistMarks';
export * from './tourSignals';
export * from './cookies';
export * from './startup/startupReports';
export * from './startup/storageMigration';
export * from './sessions/sessionStore';
export * from './sessions/useSessionPersistence';
