// Undo and redo around the editor's reducer: the recording dispatch, undo, redo, compound
// steps and the history figures, with the undo keys listened for on the whole window for as
// long as the owner lives (also while a text field has the focus).
import { useCallback, useEffect, useMemo, useReducer } from 'react';
import { createEditorStore, editorStoreReducer, type EditorCommand } from './editorStore';
import type { MultisampleAction, MultisampleState } from './types';
import { historyKeyCommand, summariseHistory, type HistorySummary } from './undoHistory';

export interface UndoRedo {
  state: MultisampleState;
  history: HistorySummary;
  /** Records the action when its type is recorded (and no compound step is open), then applies it. */
  dispatch(action: MultisampleAction): void;
  /** Any command of the store, for changes that must not leave an undo entry ("apply"). */
  send(command: EditorCommand): void;
  undo(): void;
  redo(): void;
  /** Runs `work` (which may dispatch many actions, also across awaits) as one undo step. */
  runAsUndoStep<T>(description: string, work: () => Promise<T> | T): Promise<T>;
}

export function useUndoRedo(initialState: () => MultisampleState): UndoRedo {
  const [store, send] = useReducer(editorStoreReducer, undefined, () =>
    createEditorStore(initialState()),
  );

  const dispatch = useCallback(
    (action: MultisampleAction) => send({ kind: 'dispatch', action }),
    [],
  );
  const undo = useCallback(() => send({ kind: 'undo' }), []);
  const redo = useCallback(() => send({ kind: 'redo' }), []);
  const runAsUndoStep = useCallback(async <T>(description: string, work: () => Promise<T> | T) => {
    send({ kind: 'beginCompound', description });
    try {
      return await work();
    } finally {
      send({ kind: 'endCompound' });
    }
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const command = historyKeyCommand(event);
      if (!command) return;
      event.preventDefault();
      send({ kind: command });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const history = useMemo(() => summariseHistory(store.history), [store.history]);
  return { state: store.state, history, dispatch, send, undo, redo, runAsUndoStep };
}
