// The only way the batch state changes: one pure reducer over the actions of the tool.
import {
  BATCH_SLOT_SETTING_KEYS,
  type BatchAction,
  type BatchProcessorState,
  type BatchQueueItem,
  type BatchSettings,
  type BatchSlotSettingKey,
} from './types';
import {
  askNextLongSource,
  markLongSources,
  settleWaitingLongSources,
} from './longSampleQuestions';

function mapItem(
  state: BatchProcessorState,
  id: string,
  change: (item: BatchQueueItem) => BatchQueueItem,
): BatchProcessorState {
  let found = false;
  const queue = state.queue.map((item) => {
    if (item.id !== id) return item;
    found = true;
    return change(item);
  });
  return found ? { ...state, queue } : state;
}

function without<T extends object, K extends keyof T>(value: T, ...keys: K[]): Omit<T, K> {
  const copy = { ...value };
  for (const key of keys) delete copy[key];
  return copy;
}

/** The item with its own settings merged in; the list of changed slot settings only grows. */
export function applyItemOverride(
  item: BatchQueueItem,
  settings: Partial<BatchSettings>,
  global: BatchSettings,
): BatchQueueItem {
  const base = item.customSettings ?? global;
  const edited = new Set<BatchSlotSettingKey>(item.editedSlotSettings ?? []);
  for (const key of BATCH_SLOT_SETTING_KEYS) {
    if (key in settings && settings[key] !== base[key]) edited.add(key);
  }
  // Keep the declared key order so the write-back edits come out in a stable order.
  const list = BATCH_SLOT_SETTING_KEYS.filter((key) => edited.has(key));
  const next: BatchQueueItem = {
    ...without(item, 'editedSlotSettings'),
    useGlobalSettings: false,
    customSettings: { ...base, ...settings },
  };
  if (list.length > 0) next.editedSlotSettings = list;
  return next;
}

export function batchProcessorReducer(
  state: BatchProcessorState,
  action: BatchAction,
): BatchProcessorState {
  switch (action.type) {
    case 'INTAKE_STARTED':
      return { ...state, intake: [...state.intake, ...action.payload] };
    case 'INTAKE_READ': {
      // one change: a save never holds a file both in the queue and still to be read
      const { ids, items, rejected } = action.payload;
      const done = new Set(ids);
      const read = { ...state, intake: state.intake.filter((entry) => !done.has(entry.id)) };
      return {
        ...(items.length > 0
          ? batchProcessorReducer(read, { type: 'ADD_FILES', payload: items })
          : read),
        rejectedFiles: rejected,
      };
    }
    case 'ADD_FILES':
      return askNextLongSource({
        ...state,
        queue: [...state.queue, ...markLongSources(action.payload, state.longSampleHandling)],
        error: null,
      });
    case 'FILES_REJECTED':
      return { ...state, rejectedFiles: action.payload };
    case 'DISMISS_REJECTED':
      return { ...state, rejectedFiles: [] };
    case 'REMOVE_ITEM':
      return {
        ...state,
        queue: state.queue.filter((item) => item.id !== action.payload),
        selectedItemId: state.selectedItemId === action.payload ? null : state.selectedItemId,
      };
    case 'RENAME_ITEM':
      return mapItem(state, action.payload.id, (item) => ({
        ...item,
        filename: action.payload.filename,
      }));
    case 'CLEAR_QUEUE':
      return {
        ...state,
        queue: [],
        selectedItemId: null,
        completedCount: 0,
        errorCount: 0,
        rejectedFiles: [],
      };
    case 'CLEAR_COMPLETED':
      return {
        ...state,
        queue: state.queue.filter((item) => item.status !== 'complete'),
        completedCount: 0,
      };
    case 'CLEAR_ERRORS':
      return {
        ...state,
        queue: state.queue.filter((item) => item.status !== 'error'),
        errorCount: 0,
      };
    case 'REORDER_QUEUE': {
      const { fromIndex, toIndex } = action.payload;
      if (fromIndex < 0 || fromIndex >= state.queue.length) return state;
      const queue = [...state.queue];
      const [moved] = queue.splice(fromIndex, 1);
      queue.splice(toIndex, 0, moved);
      return { ...state, queue };
    }
    case 'SELECT_ITEM':
      return { ...state, selectedItemId: action.payload };
    case 'UPDATE_GLOBAL_SETTINGS':
      return { ...state, globalSettings: { ...state.globalSettings, ...action.payload } };
    case 'UPDATE_ITEM_SETTINGS':
      return mapItem(state, action.payload.id, (item) =>
        applyItemOverride(item, action.payload.settings, state.globalSettings),
      );
    case 'RESET_ITEM_SETTINGS':
      return mapItem(state, action.payload, (item) => ({
        ...without(item, 'customSettings', 'editedSlotSettings'),
        useGlobalSettings: true,
      }));
    case 'SET_LONG_SAMPLE_HANDLING':
      return {
        ...state,
        longSampleHandling: { ...state.longSampleHandling, ...action.payload },
        queue: settleWaitingLongSources(state.queue, action.payload.mode),
      };
    case 'SET_OUTPUT_MODE':
      return { ...state, outputMode: { ...state.outputMode, ...action.payload } };
    case 'START_BATCH':
      return {
        ...state,
        isProcessing: true,
        isPaused: false,
        completedCount: 0,
        errorCount: 0,
        error: null,
        runStopped: false,
      };
    case 'SET_RUN_TOTAL':
      return { ...state, runTotal: action.payload };
    case 'PAUSE_BATCH':
      return { ...state, isPaused: true };
    case 'RESUME_BATCH':
      return { ...state, isPaused: false };
    case 'STOP_BATCH':
      return {
        ...state,
        isProcessing: false,
        isPaused: false,
        currentItemId: null,
        runStopped: action.payload?.byUser === true,
      };
    case 'RESET_BATCH':
      return {
        ...state,
        queue: state.queue.map((item) => ({
          ...without(item, 'errorMessage', 'processedBuffer', 'outputWav'),
          status: 'ready',
          progress: 0,
        })),
        isProcessing: false,
        isPaused: false,
        currentItemId: null,
        completedCount: 0,
        errorCount: 0,
        error: null,
      };
    case 'ITEM_PROCESSING_START': {
      const next = mapItem(state, action.payload, (item) => ({
        ...item,
        status: 'processing',
        progress: 0,
      }));
      return { ...next, currentItemId: action.payload };
    }
    case 'ITEM_PROCESSING_PROGRESS':
      return mapItem(state, action.payload.id, (item) => ({
        ...item,
        progress: action.payload.progress,
      }));
    case 'ITEM_PROCESSING_COMPLETE': {
      const { id, buffer, wav } = action.payload;
      const next = mapItem(state, id, (item) => ({
        ...without(item, 'errorMessage'),
        status: 'complete',
        progress: 100,
        processedBuffer: buffer,
        outputWav: wav,
      }));
      return { ...next, completedCount: state.completedCount + 1 };
    }
    case 'ITEM_PROCESSING_ERROR': {
      const { id, error } = action.payload;
      const next = mapItem(state, id, (item) => ({
        ...item,
        status: 'error',
        errorMessage: error,
      }));
      return { ...next, errorCount: state.errorCount + 1 };
    }
    case 'ITEM_LONG_SAMPLE_DETECTED':
      return mapItem(state, action.payload, (item) => ({ ...item, status: 'long_sample' }));
    case 'ITEM_LONG_SAMPLE_DECISION':
      return mapItem(state, action.payload.id, (item) => ({
        ...item,
        status: 'ready',
        longSampleDecision: action.payload.decision,
      }));
    case 'OPEN_EDITOR_MODAL':
      return {
        ...state,
        showEditorModal: true,
        selectedItemId: action.payload.id,
        editorInitialTab: action.payload.tab ?? 'sample',
      };
    case 'CLOSE_EDITOR_MODAL':
      return { ...state, showEditorModal: false };
    case 'OPEN_LONG_SAMPLE_MODAL':
      return mapItem(
        {
          ...state,
          showLongSampleModal: true,
          longSampleDecisionItem: action.payload,
          isPaused: state.isProcessing || state.isPaused,
        },
        action.payload.id,
        (item) => ({ ...item, longSampleAsked: true }),
      );
    case 'CLOSE_LONG_SAMPLE_MODAL':
      return askNextLongSource({
        ...state,
        showLongSampleModal: false,
        longSampleDecisionItem: null,
      });
    case 'UPDATE_ITEM_MARKERS': {
      const { markers } = action.payload;
      return mapItem(state, action.payload.id, (item) => {
        const next: BatchQueueItem = without(
          item,
          'startMarker',
          'endMarker',
          'loopStart',
          'loopEnd',
        );
        for (const key of ['startMarker', 'endMarker', 'loopStart', 'loopEnd'] as const) {
          if (markers[key] !== undefined) next[key] = markers[key];
        }
        return next;
      });
    }
    case 'CLEAR_PROCESSED_DATA':
      return {
        ...state,
        queue: state.queue.map((item) => without(item, 'processedBuffer', 'outputWav')),
      };
    case 'RECOVER_SESSION': {
      const next = { ...state, ...action.payload };
      return askNextLongSource({
        ...next,
        queue: markLongSources(next.queue, next.longSampleHandling),
      });
    }
    case 'SET_ERROR':
      return { ...state, error: action.payload };
    default:
      return state;
  }
}
