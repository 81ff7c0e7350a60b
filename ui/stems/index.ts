// What ui/stems offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).
export { StemSplitterView } from './StemSplitterScreen';
export { registerStems } from './register';
export { createStemsStore } from './StemsStore';
// what the registration puts around the page, for a page that mounts the screen itself
export { StemsStoreContext } from './storeContext';
