// The stems store's React side: `useStems`, the binding screens use (every mount runs the
// store's start-up work), and the model status the shell and the sample editor read through it.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { recordInstrumentalEntry, restoreLastStemsResult, saveToLibrary } from './library';
import {
  cancelModelDownload,
  cancelSeparation,
  deleteModel,
  downloadModel,
  getStemsState,
  importModel,
  requestStemsStatus,
  resetResult,
  restoreInterruptedStemsJob,
  startSeparation,
  subscribeStems,
} from './StemsStore';
import type { StemsModelStatus, StemsStoreState } from './types';

const operations = {
  importModel,
  downloadModel,
  cancelModelDownload,
  deleteModel,
  startSeparation,
  cancelSeparation,
  resetResult,
  saveToLibrary,
  recordInstrumentalEntry,
};

export type StemsBinding = StemsStoreState & typeof operations;

/** The store's state as it changes, without asking the service for anything. */
export function useStemsState(): StemsStoreState {
  return useSyncExternalStore(subscribeStems, getStemsState, getStemsState);
}

// Every mount asks the service again: reopening the screen is how a failed status is retried.
export function useStems(): StemsBinding {
  useEffect(() => {
    let mounted = true;
    restoreInterruptedStemsJob();
    // The last saved result comes back only once the service has answered.
    void requestStemsStatus(() => mounted).then((answered) => {
      if (answered) void restoreLastStemsResult();
    });
    return () => {
      mounted = false;
    };
  }, []);
  const state = useStemsState();
  return useMemo(() => ({ ...state, ...operations }), [state]);
}

export function useStemsModelStatus(): { status: StemsModelStatus | null; failed: boolean } {
  const { modelStatus, modelStatusFailed } = useStems();
  return { status: modelStatus, failed: modelStatusFailed };
}
