// What ui/projects offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).
export { registerProjects } from './register';
export { pushProjectToDevice } from './device/pushProject';
export { buildProjectPpak } from './archive/projectPpak';
export { createProjectSet } from './sets/projectSetStore';
export { loadProjectSetToDevice } from './sets/setOperations';
