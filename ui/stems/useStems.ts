// The stems store's React side: `useStems`, the binding screens use (every mount runs the
// store's start-up work), and the model status the shell and the sample editor read through it.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { recordInstrumentalEntry, restoreLastStemsResult, saveToLibrary } from './library';
import { useStemsStore } from './storeContext';
import type { StemsStore } from './StemsStore';
import type { StemsModelStatus, StemsStoreState } from './types';

const operationsOf = (store: StemsStore) => ({
  importModel: store.importModel,
  downloadModel: store.downloadModel,
  cancelModelDownload: store.cancelModelDownload,
  deleteModel: store.deleteModel,
  startSeparation: store.startSeparation,
  cancelSeparation: store.cancelSeparation,
  resetResult: store.resetResult,
  saveToLibrary: () => saveToLibrary(store),
  recordInstrumentalEntry: (entryId: string) => recordInstrumentalEntry(store, entryId),
});

export type StemsBinding = StemsStoreState & ReturnType<typeof operationsOf>;

/** The store's state as it changes, without asking the service for anything. */
export function useStemsStateOf(store: StemsStore): StemsStoreState {
  return useSyncExternalStore(store.subscribe, store.getState, store.getState);
}

/** The state of the store the tool's page was given. */
export const useStemsState = (): StemsStoreState => useStemsStateOf(useStemsStore());

// Every mount asks the service again: reopening the screen is how a failed status is retried.
export function useStemsOf(store: StemsStore): StemsBinding {
  useEffect(() => {
    let mounted = true;
    void store.restoreInterruptedJob();
    // The last saved result comes back only once the service has answered.
    void store
      .requestStatus(() => mounted)
      .then((answered) => {
        if (answered) void restoreLastStemsResult(store);
      });
    return () => {
      mounted = false;
    };
  }, [store]);
  const state = useStemsStateOf(store);
  const operations = useMemo(() => operationsOf(store), [store]);
  return useMemo(() => ({ ...state, ...operations }), [state, operations]);
}

/** The binding of the store the tool's page was given. */
export const useStems = (): StemsBinding => useStemsOf(useStemsStore());

export function useStemsModelStatus(store: StemsStore): {
  status: StemsModelStatus | null;
  failed: boolean;
} {
  const { modelStatus, modelStatusFailed } = useStemsOf(store);
  return { status: modelStatus, failed: modelStatusFailed };
}
