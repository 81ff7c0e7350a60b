// What ui/batch offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { registerBatch } from './register';
