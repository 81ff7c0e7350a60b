// What ui/stems offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { StemSplitterView } from './StemSplitterScreen';
export { createStemsStore } from './StemsStore';
export { registerStems } from './register';
export { StemsStoreContext } from './storeContext';
