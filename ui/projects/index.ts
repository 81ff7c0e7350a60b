// The project model, library and device transfer: the names other tools use.
export * from './codec';
