// The typed hand-offs between tools: each declares its message once, one tool offers it and
// others take it, so no tool imports another.
export * from './handoff';
export * from './batchIntake';
export * from './editorFileFromStems';
export * from './fileManagerIntake';
export * from './fullDeviceBackup';
export * from './projectSharing';
export * from './sampleEditorIntake';
export * from './saveProjectDialog';
export * from './writeBackEdits';
export * from './stemSplitterStatus';
