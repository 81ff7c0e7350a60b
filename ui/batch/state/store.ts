// The batch state outside React: one store per program run, so that a run keeps going while
// the user visits other screens, and the runner always reads the state as it is now.
import { createValueStore } from '../../core';
import { batchProcessorReducer } from './reducer';
import { INITIAL_BATCH_STATE, type BatchAction, type BatchProcessorState } from './types';

export interface BatchStore {
  getState(): BatchProcessorState;
  dispatch(action: BatchAction): void;
  subscribe(listener: () => void): () => void;
}

export function createBatchStore(initial: BatchProcessorState = INITIAL_BATCH_STATE): BatchStore {
  const store = createValueStore(initial);
  return {
    getState: store.get,
    dispatch: (action) => store.update((state) => batchProcessorReducer(state, action)),
    subscribe: store.subscribe,
  };
}
