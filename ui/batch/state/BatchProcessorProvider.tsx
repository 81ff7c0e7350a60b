// Hands the one batch state to every screen, and keeps it saved for recovery while mounted.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import type { RecoverableSession, SessionFinding } from '../../core';
import {
  addFilesToBatch,
  batchSessionStore,
  batchStore,
  checkForRecoverableBatch,
  recoverBatchSession,
} from '../batchInstance';
import { createBatchSessionSaver } from './sessionSaver';
import type { BatchStore } from './store';
import type {
  BatchAction,
  BatchDeviceOrigin,
  BatchMarkers,
  BatchProcessorState,
  BatchSettings,
  EditorTab,
} from './types';

export interface BatchProcessorApi {
  state: BatchProcessorState;
  dispatch(action: BatchAction): void;
  addFiles(
    files: readonly File[],
    origins?: ReadonlyArray<BatchDeviceOrigin | undefined>,
  ): Promise<void>;
  removeItem(id: string): void;
  renameItem(id: string, name: string): void;
  clearQueue(): void;
  clearCompleted(): void;
  clearErrors(): void;
  updateGlobalSettings(settings: Partial<BatchSettings>): void;
  updateItemSettings(id: string, settings: Partial<BatchSettings>): void;
  resetItemSettings(id: string): void;
  openEditorModal(id: string, tab?: EditorTab): void;
  closeEditorModal(): void;
  updateItemMarkers(id: string, markers: BatchMarkers): void;
  recoverSession(session: RecoverableSession): Promise<void>;
  checkForRecoverableSession(): Promise<SessionFinding | null>;
}

const StoreContext = createContext<BatchStore | null>(null);

export function BatchProcessorProvider({
  children,
  store = batchStore,
  persist = true,
}: {
  children: ReactNode;
  store?: BatchStore;
  persist?: boolean;
}) {
  useEffect(() => {
    if (!persist) return undefined;
    const saver = createBatchSessionSaver({
      save: (state, count, lastAction) =>
        void batchSessionStore.saveCurrentSession(state, count, lastAction),
      remove: () => void batchSessionStore.removeCurrentSession(),
    });
    let previous = store.getState();
    const unsubscribe = store.subscribe(() => {
      const next = store.getState();
      saver.onState(previous, next);
      previous = next;
    });
    // Closing the window or reloading ends the page without unmounting the provider: a change
    // still inside its quiet time is written as the page goes (or is hidden, which some
    // platforms report first).
    const write = () => saver.flush();
    const hidden = () => {
      if (document.visibilityState === 'hidden') saver.flush();
    };
    window.addEventListener('pagehide', write);
    document.addEventListener('visibilitychange', hidden);
    return () => {
      window.removeEventListener('pagehide', write);
      document.removeEventListener('visibilitychange', hidden);
      unsubscribe();
      saver.dispose();
    };
  }, [store, persist]);
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

export function useBatchStore(): BatchStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error('useBatchProcessor must be used within a BatchProcessorProvider');
  return store;
}

export function useBatchProcessor(): BatchProcessorApi {
  const store = useBatchStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const dispatch = store.dispatch;
  const addFiles = useCallback<BatchProcessorApi['addFiles']>(
    (files, origins) => addFilesToBatch(files, origins, store),
    [store],
  );
  const actions = useMemo(
    () => ({
      dispatch,
      addFiles,
      removeItem: (id: string) => dispatch({ type: 'REMOVE_ITEM', payload: id }),
      renameItem: (id: string, name: string) => {
        const filename = name.trim();
        if (filename) dispatch({ type: 'RENAME_ITEM', payload: { id, filename } });
      },
      clearQueue: () => dispatch({ type: 'CLEAR_QUEUE' }),
      clearCompleted: () => dispatch({ type: 'CLEAR_COMPLETED' }),
      clearErrors: () => dispatch({ type: 'CLEAR_ERRORS' }),
      updateGlobalSettings: (settings: Partial<BatchSettings>) =>
        dispatch({ type: 'UPDATE_GLOBAL_SETTINGS', payload: settings }),
      updateItemSettings: (id: string, settings: Partial<BatchSettings>) =>
        dispatch({ type: 'UPDATE_ITEM_SETTINGS', payload: { id, settings } }),
      resetItemSettings: (id: string) => dispatch({ type: 'RESET_ITEM_SETTINGS', payload: id }),
      openEditorModal: (id: string, tab?: EditorTab) =>
        dispatch({ type: 'OPEN_EDITOR_MODAL', payload: { id, tab } }),
      closeEditorModal: () => dispatch({ type: 'CLOSE_EDITOR_MODAL' }),
      updateItemMarkers: (id: string, markers: BatchMarkers) =>
        dispatch({ type: 'UPDATE_ITEM_MARKERS', payload: { id, markers } }),
      recoverSession: (session: RecoverableSession) => recoverBatchSession(session, store),
      checkForRecoverableSession: checkForRecoverableBatch,
    }),
    [dispatch, addFiles, store],
  );
  return useMemo(() => ({ state, ...actions }), [state, actions]);
}
