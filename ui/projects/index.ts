// The project model, library and device transfer: the names other tools use.
export * from './codec';
export * from './conversion/conversionReport';
export { convertProjectForModel, type ConversionResult } from './conversion/convertProject';
export * from './library/libraryTypes';
export {
  openLibraryDatabase,
  LIBRARY_DB_NAME,
  LIBRARY_DB_VERSION,
  PROJECTS_STORE,
} from './library/libraryDatabase';
export {
  getProject,
  getProjectMetadata,
  getProjectSize,
  listProjects,
  searchProjects,
  getAllTags,
  addProject,
  updateProject,
  deleteProject,
  duplicateProject,
} from './library/projectStore';
export { sortProjects } from './library/sortProjects';
export { migrateProjectsToFilesystem, rescanProjectLibrary } from './library/libraryMaintenance';
export { registerProjects } from './register';
