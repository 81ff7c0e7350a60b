// The batch processor's data: processing settings, queue items and the state of the whole tool.
import type * as z from 'zod';
import {
  BATCH_SLOT_SETTING_KEYS,
  type batchBitDepthSchema,
  type batchDeviceOriginSchema,
  type batchOutputModeSchema,
  type batchSampleModeSchema,
  type batchSettingsSchema,
  type longSampleDecisionSchema,
  type longSampleHandlingSchema,
  type longSampleModeSchema,
} from './schema';

export type BatchSampleMode = z.infer<typeof batchSampleModeSchema>;
export type BatchBitDepth = z.infer<typeof batchBitDepthSchema>;
export type BatchSettings = z.infer<typeof batchSettingsSchema>;

export const DEFAULT_BATCH_SETTINGS: Readonly<BatchSettings> = Object.freeze({
  sampleMode: 'oneshot',
  amplitude: 100,
  pan: 0,
  rootNote: 'auto',
  envelopeAttack: 0,
  envelopeRelease: 255,
  pitchOffset: 0,
  legato: false,
  loopMode: 'full',
  bpmSync: false,
  targetBpm: 120,
  octaveUp: false,
  sampleRate: 22050,
  bitDepth: 16,
  channels: 'mono',
  monoMode: 'sum',
  normalize: true,
  normalizeMode: 'peak',
  normalizeLevel: -6,
  trimSilence: true,
  silenceThreshold: -60,
  removeDcOffset: true,
  fadeIn: false,
  fadeInDuration: 0.005,
  fadeInCurve: 'linear',
  fadeOut: false,
  fadeOutDuration: 0.01,
  fadeOutCurve: 'linear',
  reverseAudio: false,
  pitchShift: 0,
  outputPrefix: '',
  outputSuffix: '',
  presetName: 'Batch Processed',
} satisfies BatchSettings);

export { BATCH_SLOT_SETTING_KEYS };
export type BatchSlotSettingKey = (typeof BATCH_SLOT_SETTING_KEYS)[number];

/** Where a queued file came from on the device; filled by the file manager when it sends slots. */
export type BatchDeviceOrigin = z.infer<typeof batchDeviceOriginSchema>;

/** A file the user gave that did not make it into the queue, and why. */
export interface BatchRejectedFile {
  filename: string;
  reason: string;
}

export type BatchItemStatus = 'ready' | 'processing' | 'complete' | 'error' | 'long_sample';

/** Decoded audio as the pipeline passes it around (a Web Audio buffer in the page). */
export type BatchAudio = AudioBuffer;

export interface BatchMarkers {
  startMarker?: number;
  endMarker?: number;
  loopStart?: number;
  loopEnd?: number;
}

export interface BatchQueueItem extends BatchMarkers {
  id: string;
  file: File;
  filename: string;
  duration: number;
  /** The file's own rate, channel count and depth (null for a lossy format). */
  sampleRate: number;
  channels: number;
  bitDepth: number | null;
  /** The root note the file carries ("smpl", then its device record). */
  rootNote?: number;
  /** How a source over 40 s is to be handled, as answered when it was added. */
  longSampleDecision?: LongSampleDecision;
  /** The long-sample question has been put for this item (a cancelled one is not put again). */
  longSampleAsked?: boolean;
  status: BatchItemStatus;
  useGlobalSettings: boolean;
  customSettings?: BatchSettings;
  editedSlotSettings?: BatchSlotSettingKey[];
  progress: number;
  errorMessage?: string;
  deviceOrigin?: BatchDeviceOrigin;
  processedBuffer?: BatchAudio;
  outputWav?: Uint8Array;
}

export type LongSampleMode = z.infer<typeof longSampleModeSchema>;
export type LongSampleDecision = z.infer<typeof longSampleDecisionSchema>;
export type LongSampleHandling = z.infer<typeof longSampleHandlingSchema>;
export type BatchOutputMode = z.infer<typeof batchOutputModeSchema>;
export type WriteBackPlacement = NonNullable<BatchOutputMode['writeBackPlacement']>;

export type EditorTab = 'sample' | 'settings';

export interface BatchProcessorState {
  queue: BatchQueueItem[];
  selectedItemId: string | null;
  globalSettings: BatchSettings;
  longSampleHandling: LongSampleHandling;
  outputMode: BatchOutputMode;
  isProcessing: boolean;
  isPaused: boolean;
  currentItemId: string | null;
  completedCount: number;
  errorCount: number;
  showEditorModal: boolean;
  editorInitialTab: EditorTab;
  showLongSampleModal: boolean;
  longSampleDecisionItem: BatchQueueItem | null;
  error: string | null;
  /** Items the current (or last) run set out to process. */
  runTotal: number;
  /** The last run ended by the user's Stop, before anything was delivered. */
  runStopped: boolean;
  /** The files of the last addition that could not be added; shown until dismissed. */
  rejectedFiles: BatchRejectedFile[];
  /** Files chosen and being read, not in the queue yet: saved with the session at once. */
  intake: BatchIntakeFile[];
}

/** A chosen file on its way into the queue. */
export interface BatchIntakeFile {
  id: string;
  file: File;
  deviceOrigin?: BatchDeviceOrigin;
}

export const INITIAL_BATCH_STATE: Readonly<BatchProcessorState> = Object.freeze({
  queue: [],
  selectedItemId: null,
  globalSettings: { ...DEFAULT_BATCH_SETTINGS },
  longSampleHandling: { mode: 'ask', rememberChoice: false },
  outputMode: { type: 'export_zip' },
  isProcessing: false,
  isPaused: false,
  currentItemId: null,
  completedCount: 0,
  errorCount: 0,
  showEditorModal: false,
  editorInitialTab: 'sample',
  showLongSampleModal: false,
  longSampleDecisionItem: null,
  error: null,
  runTotal: 0,
  runStopped: false,
  rejectedFiles: [],
  intake: [],
} satisfies BatchProcessorState);

export type BatchAction =
  | { type: 'INTAKE_STARTED'; payload: BatchIntakeFile[] }
  | {
      type: 'INTAKE_READ';
      payload: { ids: string[]; items: BatchQueueItem[]; rejected: BatchRejectedFile[] };
    }
  | { type: 'ADD_FILES'; payload: BatchQueueItem[] }
  | { type: 'FILES_REJECTED'; payload: BatchRejectedFile[] }
  | { type: 'DISMISS_REJECTED' }
  | { type: 'REMOVE_ITEM'; payload: string }
  | { type: 'RENAME_ITEM'; payload: { id: string; filename: string } }
  | { type: 'CLEAR_QUEUE' }
  | { type: 'CLEAR_COMPLETED' }
  | { type: 'CLEAR_ERRORS' }
  | { type: 'REORDER_QUEUE'; payload: { fromIndex: number; toIndex: number } }
  | { type: 'SELECT_ITEM'; payload: string | null }
  | { type: 'UPDATE_GLOBAL_SETTINGS'; payload: Partial<BatchSettings> }
  | { type: 'UPDATE_ITEM_SETTINGS'; payload: { id: string; settings: Partial<BatchSettings> } }
  | { type: 'RESET_ITEM_SETTINGS'; payload: string }
  | { type: 'SET_LONG_SAMPLE_HANDLING'; payload: Partial<LongSampleHandling> }
  | { type: 'SET_OUTPUT_MODE'; payload: Partial<BatchOutputMode> }
  | { type: 'START_BATCH' }
  | { type: 'PAUSE_BATCH' }
  | { type: 'RESUME_BATCH' }
  | { type: 'STOP_BATCH'; payload?: { byUser: boolean } }
  | { type: 'SET_RUN_TOTAL'; payload: number }
  | { type: 'RESET_BATCH' }
  | { type: 'ITEM_PROCESSING_START'; payload: string }
  | { type: 'ITEM_PROCESSING_PROGRESS'; payload: { id: string; progress: number } }
  | {
      type: 'ITEM_PROCESSING_COMPLETE';
      payload: { id: string; buffer: BatchAudio; wav: Uint8Array };
    }
  | { type: 'ITEM_PROCESSING_ERROR'; payload: { id: string; error: string } }
  | { type: 'ITEM_LONG_SAMPLE_DETECTED'; payload: string }
  | { type: 'ITEM_LONG_SAMPLE_DECISION'; payload: { id: string; decision: LongSampleDecision } }
  | { type: 'OPEN_EDITOR_MODAL'; payload: { id: string; tab?: EditorTab } }
  | { type: 'CLOSE_EDITOR_MODAL' }
  | { type: 'OPEN_LONG_SAMPLE_MODAL'; payload: BatchQueueItem }
  | { type: 'CLOSE_LONG_SAMPLE_MODAL' }
  | { type: 'UPDATE_ITEM_MARKERS'; payload: { id: string; markers: BatchMarkers } }
  | { type: 'CLEAR_PROCESSED_DATA' }
  | { type: 'RECOVER_SESSION'; payload: Partial<BatchProcessorState> }
  | { type: 'SET_ERROR'; payload: string | null };

/** The settings an item is processed with: its own while it overrides, else the global ones. */
export function settingsForItem(
  item: Pick<BatchQueueItem, 'useGlobalSettings' | 'customSettings'>,
  global: BatchSettings,
): BatchSettings {
  return item.useGlobalSettings ? global : (item.customSettings ?? global);
}
