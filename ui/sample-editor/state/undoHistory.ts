// Undo and redo over whole-document snapshots, 20 steps each way. A compound change
// (a batch action, or a run of actions between begin and end) is one step.
import { UNDO_HISTORY_LIMIT } from './initialState';
import type {
  EditorHistoryEntry,
  MultisampleAction,
  MultisampleActionType,
  MultisampleState,
} from './types';

/** Undo labels; `null` records the action under its type name. Missing types are not recorded. */
const RECORDED: Partial<Record<MultisampleActionType, string | null>> = {
  SET_MODE: 'Change editor mode',
  LOAD_FILE: 'Load sample',
  CLEAR_FILE: 'Remove sample',
  CLEAR_ALL_FILES: 'Clear all samples',
  UPDATE_FILE: 'Update sample',
  SET_KIT_SCALE_ROOT: null,
  SET_KIT_SCALE_TYPE: null,
  SET_KIT_ROOT_PAD: null,
  SET_GLOBAL_PARAM: null,
  SET_ROOT_NOTE: 'Set root note',
  // A knob commits once, when it is let go, so each turn is one step of its own.
  SET_AMPLITUDE: 'Set amplitude',
  SET_PAN: 'Set pan',
  SET_ATTACK: 'Set attack',
  SET_RELEASE: 'Set release',
  SET_PITCH: 'Set pitch',
  SET_BPM: 'Set BPM',
  SET_LEGATO: 'Toggle legato',
  SET_PLAY_MODE: null,
  SET_PRESET_NAME: 'Rename preset',
  SET_SAMPLE_RATE: 'Set sample rate',
  SET_BIT_DEPTH: 'Set bit depth',
  SET_CHANNELS: 'Set channels',
  SET_PITCH_SHIFT_OCTAVES: 'Toggle octave up',
  SET_NORMALIZE: 'Toggle normalise',
  SET_NORMALIZE_LEVEL: 'Set normalise level',
  SET_BPM_SYNC_ENABLED: 'Toggle BPM sync',
  SET_TNGE_METADATA: null,
  SET_DEVICE_ORIGIN: null,
  RECOVER_SESSION: null,
  RESTORE_AUDIO_BUFFER: null,
  ASSIGN_SAMPLE: 'Assign sample',
  UNASSIGN_SAMPLE: 'Unassign sample',
  REORDER_SAMPLES: 'Reorder samples',
  OPTIMIZE_ASSIGNMENTS: 'Optimise sample assignments',
  SET_ZONE_BOUNDARY: 'Adjust zone range',
  RESET_ZONE_RANGES: 'Reset zone ranges',
  DISTRIBUTE_ROOT_NOTES: 'Distribute root notes',
};

const KNOBS: ReadonlySet<MultisampleActionType> = new Set([
  'SET_AMPLITUDE',
  'SET_PAN',
  'SET_ATTACK',
  'SET_RELEASE',
  'SET_PITCH',
]);

/**
 * A knob commits on every arrow key or wheel notch; commits of the same knob this close
 * together are one turn, so a run of key presses is undone at once.
 */
export const KNOB_TURN_MS = 1000;

/** The undo label of an action, or null when the action is not recorded. */
export function undoLabel(action: MultisampleAction): string | null {
  if (action.type === 'BATCH') return action.payload.description;
  if (!(action.type in RECORDED)) return null;
  return RECORDED[action.type] ?? action.type;
}

export interface UndoHistory {
  /** Oldest first; the newest entry is last. */
  readonly undo: readonly EditorHistoryEntry[];
  /** Newest first. */
  readonly redo: readonly EditorHistoryEntry[];
  /** Open compound changes; while above 0 single actions are not recorded. */
  readonly compoundDepth: number;
}

export const EMPTY_HISTORY: UndoHistory = { undo: [], redo: [], compoundDepth: 0 };

const entry = (state: MultisampleState, description: string, now: number): EditorHistoryEntry => ({
  state,
  timestamp: now,
  description,
});

function push(history: UndoHistory, item: EditorHistoryEntry): UndoHistory {
  return { ...history, undo: [...history.undo, item].slice(-UNDO_HISTORY_LIMIT), redo: [] };
}

/** The history after `action` is applied to `before`. */
export function recordAction(
  history: UndoHistory,
  before: MultisampleState,
  action: MultisampleAction,
  now = Date.now(),
): UndoHistory {
  const label = undoLabel(action);
  if (label === null || history.compoundDepth > 0) return history;
  const knob = KNOBS.has(action.type) ? action.type : undefined;
  const newest = history.undo[history.undo.length - 1];
  if (
    knob &&
    newest?.knob === knob &&
    history.redo.length === 0 &&
    now - newest.timestamp <= KNOB_TURN_MS
  ) {
    // The same turn goes on: the step keeps the document from before its first commit.
    return { ...history, undo: [...history.undo.slice(0, -1), { ...newest, timestamp: now }] };
  }
  return push(history, { ...entry(before, label, now), ...(knob ? { knob } : {}) });
}

/** Opens a compound change: one undo step holding the document as it is now. */
export function beginCompound(
  history: UndoHistory,
  before: MultisampleState,
  description: string,
  now = Date.now(),
): UndoHistory {
  const opened =
    history.compoundDepth === 0 ? push(history, entry(before, description, now)) : history;
  return { ...opened, compoundDepth: history.compoundDepth + 1 };
}

export function endCompound(history: UndoHistory): UndoHistory {
  return { ...history, compoundDepth: Math.max(0, history.compoundDepth - 1) };
}

export interface HistoryMove {
  history: UndoHistory;
  restore: MultisampleState;
}

export function undoStep(
  history: UndoHistory,
  current: MultisampleState,
  now = Date.now(),
): HistoryMove | null {
  const target = history.undo[history.undo.length - 1];
  if (!target) return null;
  return {
    restore: target.state,
    history: {
      ...history,
      undo: history.undo.slice(0, -1),
      redo: [entry(current, 'Current state', now), ...history.redo].slice(0, UNDO_HISTORY_LIMIT),
    },
  };
}

export function redoStep(
  history: UndoHistory,
  current: MultisampleState,
  now = Date.now(),
): HistoryMove | null {
  const target = history.redo[0];
  if (!target) return null;
  return {
    restore: target.state,
    history: {
      ...history,
      undo: [...history.undo, entry(current, 'Current state', now)].slice(-UNDO_HISTORY_LIMIT),
      redo: history.redo.slice(1),
    },
  };
}

export interface HistorySummary {
  canUndo: boolean;
  canRedo: boolean;
  undoDescription: string | null;
  redoDescription: string | null;
  historyLength: number;
}

export function summariseHistory(history: UndoHistory): HistorySummary {
  return {
    canUndo: history.undo.length > 0,
    canRedo: history.redo.length > 0,
    undoDescription: history.undo[history.undo.length - 1]?.description ?? null,
    redoDescription: history.redo[0]?.description ?? null,
    historyLength: history.undo.length,
  };
}

/** Ctrl/Cmd+Z undoes; Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y redo. */
export function historyKeyCommand(event: {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}): 'undo' | 'redo' | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = event.key.toLowerCase();
  if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
  if (key === 'y') return 'redo';
  return null;
}
