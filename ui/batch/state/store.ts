// The batch state outside React: one store per program run, so that a run keeps going while
// the user visits other screens, and the runner always reads the state as it is now.
import { batchProcessorReducer } from './reducer';
import { INITIAL_BATCH_STATE, type BatchAction, type BatchProcessorState } from './types';

export interface BatchStore {
  getState(): BatchProcessorState;
  dispatch(action: BatchAction): void;
  subscribe(listener: () => void): () => void;
}

export function createBatchStore(initial: BatchProcessorState = INITIAL_BATCH_STATE): BatchStore {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    dispatch(action) {
      const next = batchProcessorReducer(state, action);
      if (next === state) return;
      state = next;
      listeners.forEach((listener) => listener());
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
