// The document together with its undo history, changed by one pure reducer so that
// actions dispatched in quick succession each see the state the previous one left.
import { multisampleReducer } from './reducer';
import type { MultisampleAction, MultisampleState } from './types';
import {
  EMPTY_HISTORY,
  beginCompound,
  endCompound,
  recordAction,
  redoStep,
  undoStep,
  type UndoHistory,
} from './undoHistory';

export interface EditorStore {
  state: MultisampleState;
  history: UndoHistory;
}

export type EditorCommand =
  | { kind: 'dispatch'; action: MultisampleAction; now?: number }
  /** Applied without an undo entry (defaults at start, buffers restored after recovery). */
  | { kind: 'apply'; action: MultisampleAction }
  | { kind: 'undo'; now?: number }
  | { kind: 'redo'; now?: number }
  | { kind: 'beginCompound'; description: string; now?: number }
  | { kind: 'endCompound' };

export const createEditorStore = (state: MultisampleState): EditorStore => ({
  state,
  history: EMPTY_HISTORY,
});

export function editorStoreReducer(store: EditorStore, command: EditorCommand): EditorStore {
  switch (command.kind) {
    case 'dispatch': {
      const history = recordAction(store.history, store.state, command.action, command.now);
      const next = multisampleReducer(store.state, command.action);
      return next === store.state && history === store.history ? store : { state: next, history };
    }
    case 'apply': {
      const next = multisampleReducer(store.state, command.action);
      return next === store.state ? store : { ...store, state: next };
    }
    case 'undo':
    case 'redo': {
      const move = (command.kind === 'undo' ? undoStep : redoStep)(
        store.history,
        store.state,
        command.now,
      );
      if (!move) return store;
      return {
        state: multisampleReducer(store.state, { type: 'RESTORE_STATE', payload: move.restore }),
        history: move.history,
      };
    }
    case 'beginCompound':
      return {
        ...store,
        history: beginCompound(store.history, store.state, command.description, command.now),
      };
    case 'endCompound':
      return { ...store, history: endCompound(store.history) };
  }
}
