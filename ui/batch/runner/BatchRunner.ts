// One run over the queue at a time: items processed in order, pause / resume / stop between
// items, long sources handled or asked about, and one delivery at the end of a finished run.
import { errorText } from '../../core';
import type { AudioBufferLike } from '../../audio';
import { encodeBatchWav } from '../pipeline/batchWav';
import { buildBatchTngeWav } from '../pipeline/batchTnge';
import { applyBatchProcessing } from '../pipeline/processing';
import { BATCH_MAX_SAMPLE_SECONDS, pitchUpUntilFits, trimToDuration } from '../pipeline/shaping';
import type {
  BatchAction,
  BatchAudio,
  BatchProcessorState,
  BatchQueueItem,
  LongSampleDecision,
} from '../state/types';
import { longSourceHandling } from '../state/longSampleQuestions';
import type { DeliveryCallbacks } from './delivery';
import type { BatchRunResult } from './types';

export interface RunnerDeps {
  getState(): BatchProcessorState;
  dispatch(action: BatchAction): void;
  decode(file: File): Promise<AudioBufferLike>;
  deliver(results: BatchRunResult[], callbacks: DeliveryCallbacks): Promise<void>;
  markProcessed?(): void;
  log?(message: string, error: unknown): void;
}

const runnable = (item: BatchQueueItem) => item.status === 'ready' || item.status === 'complete';

export class BatchRunner {
  private processing = false;
  private paused = false;
  /** The run waits for the long-sample question it asked. */
  private waitingForAnswer = false;
  private results: BatchRunResult[] = [];
  callbacks: DeliveryCallbacks = {};

  constructor(private readonly deps: RunnerDeps) {}

  /** Takes the screen's delivery callbacks; users without callbacks leave them as they are. */
  setCallbacks(callbacks: DeliveryCallbacks | undefined) {
    if (callbacks?.onDeviceUploadReady)
      this.callbacks.onDeviceUploadReady = callbacks.onDeviceUploadReady;
    if (callbacks?.onDeviceWriteBackReady)
      this.callbacks.onDeviceWriteBackReady = callbacks.onDeviceWriteBackReady;
  }

  async processBatchItem(
    item: BatchQueueItem,
    decision?: LongSampleDecision,
  ): Promise<BatchRunResult | undefined> {
    const { dispatch } = this.deps;
    const progress = (value: number) =>
      dispatch({ type: 'ITEM_PROCESSING_PROGRESS', payload: { id: item.id, progress: value } });
    dispatch({ type: 'ITEM_PROCESSING_START', payload: item.id });
    progress(5);
    try {
      let audio = await this.deps.decode(item.file);
      let octavesUp = 0;
      if (audio.duration > BATCH_MAX_SAMPLE_SECONDS) {
        const mode = longSourceHandling(
          audio.duration,
          decision ?? item.longSampleDecision,
          this.deps.getState().longSampleHandling.mode,
        );
        if (mode === 'ask') {
          // Asked when the file was added; one that reaches a run undecided (a session saved
          // before it was answered, or an answer that cannot fit it) pauses the run, and the
          // answer goes on with it.
          dispatch({ type: 'ITEM_LONG_SAMPLE_DETECTED', payload: item.id });
          dispatch({ type: 'OPEN_LONG_SAMPLE_MODAL', payload: item });
          this.paused = true;
          this.waitingForAnswer = true;
          return undefined;
        }
        if (mode === 'skip') {
          dispatch({
            type: 'ITEM_PROCESSING_ERROR',
            payload: { id: item.id, error: 'Skipped (sample too long)' },
          });
          return undefined;
        }
        if (mode === 'pitch_up') {
          const before = audio.length;
          audio = pitchUpUntilFits(audio);
          octavesUp = Math.round(Math.log2(before / audio.length));
        } else if (mode === 'trim') audio = trimToDuration(audio);
      }
      const global = this.deps.getState().globalSettings;
      const settings = item.useGlobalSettings ? global : (item.customSettings ?? global);
      const processedRoot =
        item.rootNote === undefined
          ? undefined
          : item.rootNote + settings.pitchShift + 12 * octavesUp;
      progress(10);
      const processed = (await applyBatchProcessing(audio, settings, progress)) as BatchAudio;
      progress(85);
      const wav = await encodeBatchWav(processed, settings.bitDepth);
      progress(95);
      const outputWav = buildBatchTngeWav(wav, processed, settings, processedRoot);
      progress(100);
      dispatch({
        type: 'ITEM_PROCESSING_COMPLETE',
        payload: { id: item.id, buffer: processed, wav: outputWav },
      });
      this.deps.markProcessed?.();
      return {
        id: item.id,
        filename: item.filename,
        useGlobalSettings: item.useGlobalSettings,
        customSettings: item.customSettings,
        deviceOrigin: item.deviceOrigin,
        editedSlotSettings: item.editedSlotSettings,
        processedBuffer: processed,
        outputWav,
        ...(processedRoot !== undefined ? { processedRoot } : {}),
      };
    } catch (error) {
      this.deps.log?.(`Failed to process ${item.filename}:`, error);
      dispatch({
        type: 'ITEM_PROCESSING_ERROR',
        payload: { id: item.id, error: errorText(error, 'Unknown error') },
      });
      return undefined;
    }
  }

  private async runList(list: BatchQueueItem[]) {
    for (const item of list) {
      if (this.paused || !this.processing) break;
      const result = await this.processBatchItem(item);
      if (result) this.results.push(result);
    }
    if (this.paused || !this.processing) return;
    try {
      await this.deps.deliver(this.results, this.callbacks);
    } catch (error) {
      this.deps.log?.('Delivering the batch failed:', error);
    } finally {
      this.processing = false;
      this.deps.dispatch({ type: 'STOP_BATCH' });
    }
  }

  startBatch = async () => {
    if (this.processing) return;
    this.deps.dispatch({ type: 'START_BATCH' });
    this.processing = true;
    this.paused = false;
    this.waitingForAnswer = false;
    this.results = [];
    const list = this.deps.getState().queue.filter(runnable);
    this.deps.dispatch({ type: 'SET_RUN_TOTAL', payload: list.length });
    await this.runList(list);
  };

  pauseBatch = () => {
    this.deps.dispatch({ type: 'PAUSE_BATCH' });
    this.paused = true;
  };

  resumeBatch = async () => {
    if (!this.processing) return;
    this.deps.dispatch({ type: 'RESUME_BATCH' });
    this.paused = false;
    const done = new Set(this.results.map((r) => r.id));
    const list = this.deps.getState().queue.filter((item) => runnable(item) && !done.has(item.id));
    const { completedCount, errorCount } = this.deps.getState();
    this.deps.dispatch({
      type: 'SET_RUN_TOTAL',
      payload: completedCount + errorCount + list.length,
    });
    await this.runList(list);
  };

  stopBatch = () => {
    this.deps.dispatch({ type: 'STOP_BATCH', payload: { byUser: true } });
    this.processing = false;
    this.waitingForAnswer = false;
  };

  /** The long-sample question closed without an answer: a run that waited on it goes on. */
  cancelLongSample = async () => {
    this.deps.dispatch({ type: 'CLOSE_LONG_SAMPLE_MODAL' });
    if (!this.waitingForAnswer) return;
    this.waitingForAnswer = false;
    await this.resumeBatch();
  };

  handleLongSampleDecision = async (id: string, decision: LongSampleDecision) => {
    const { dispatch, getState } = this.deps;
    dispatch({ type: 'ITEM_LONG_SAMPLE_DECISION', payload: { id, decision } });
    // A remembered answer settles the sources still waiting to be asked, before the next
    // question would open.
    if (getState().longSampleHandling.rememberChoice) {
      dispatch({ type: 'SET_LONG_SAMPLE_HANDLING', payload: { mode: decision } });
    }
    dispatch({ type: 'CLOSE_LONG_SAMPLE_MODAL' });
    if (!this.waitingForAnswer) return; // asked on adding: the next run applies the answer
    this.waitingForAnswer = false;
    const item = getState().queue.find((entry) => entry.id === id);
    if (item && this.processing) {
      const result = await this.processBatchItem(item, decision);
      if (result) this.results.push(result);
    }
    await this.resumeBatch();
  };
}
