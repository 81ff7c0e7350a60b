// The batch processor's data: processing settings, queue items and the state of the whole tool.
import { type FadeCurve } from '../../audio';
import type { DeviceSoundRecord } from '../../core';

export type BatchSampleMode = 'oneshot' | 'loop' | 'key';
export type BatchBitDepth = 8 | 10 | 12 | 16 | 24;

export interface BatchSettings {
  sampleMode: BatchSampleMode;
  amplitude: number;
  pan: number;
  rootNote: 'auto' | number;
  envelopeAttack: number;
  envelopeRelease: number;
  pitchOffset: number;
  legato: boolean;
  loopMode: 'full' | 'from_file';
  bpmSync: boolean;
  targetBpm: number;
  octaveUp: boolean;
  sampleRate: number;
  bitDepth: BatchBitDepth;
  channels: 'mono' | 'stereo';
  monoMode: 'sum' | 'left' | 'right';
  normalize: boolean;
  normalizeMode: 'peak' | 'rms';
  normalizeLevel: number;
  trimSilence: boolean;
  silenceThreshold: number;
  removeDcOffset: boolean;
  fadeIn: boolean;
  fadeInDuration: number;
  fadeInCurve: FadeCurve;
  fadeOut: boolean;
  fadeOutDuration: number;
  fadeOutCurve: FadeCurve;
  reverseAudio: boolean;
  pitchShift: number;
  outputPrefix: string;
  outputSuffix: string;
  presetName: string;
}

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

/** The settings that mirror a device slot's own sound settings, in write-back order. */
export const BATCH_SLOT_SETTING_KEYS = [
  'sampleMode',
  'legato',
  'rootNote',
  'envelopeAttack',
  'envelopeRelease',
  'bpmSync',
  'targetBpm',
] as const;
export type BatchSlotSettingKey = (typeof BATCH_SLOT_SETTING_KEYS)[number];

/** Where a queued file came from on the device; filled by the file manager when it sends slots. */
export interface BatchDeviceOrigin {
  slot: number;
  nodeId: number;
  deviceSerial?: string;
  slotSettings?: Record<string, unknown> | null;
  slotLooped?: boolean;
  /** The sound as the device described it when it was read: the write-back states it. */
  record?: DeviceSoundRecord;
}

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

export type LongSampleMode = 'ask' | 'auto_split' | 'pitch_up' | 'trim' | 'skip';
export type LongSampleDecision = Exclude<LongSampleMode, 'ask'>;

export interface LongSampleHandling {
  mode: LongSampleMode;
  rememberChoice: boolean;
}

export type WriteBackPlacement = 'overwrite' | 'free_slots';

export interface BatchOutputMode {
  type: 'export_zip' | 'upload_device' | 'write_back_device';
  writeBackPlacement?: WriteBackPlacement;
}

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
} satisfies BatchProcessorState);

export type BatchAction =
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
