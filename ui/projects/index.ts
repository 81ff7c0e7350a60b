// What ui/projects offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { buildProjectPpak } from './archive/projectPpak';
export { pushProjectToDevice } from './device/pushProject';
export { registerProjects } from './register';
export { createProjectSet } from './sets/projectSetStore';
export { loadProjectSetToDevice } from './sets/setOperations';
