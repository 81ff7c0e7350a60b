// The stem splitter's one store, as its screens and hooks reach it: the registration puts the
// store the app created around the tool's page.
import { createContext, useContext } from 'react';
import type { StemsStore } from './StemsStore';

export const StemsStoreContext = createContext<StemsStore | null>(null);

export function useStemsStore(): StemsStore {
  const store = useContext(StemsStoreContext);
  if (!store) throw new Error('The stem splitter was rendered without its store');
  return store;
}
