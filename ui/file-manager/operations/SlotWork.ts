// The page's writing work on slots: moves, swaps, batch moves, duplicates and their undo; the
// file upload queue with cancel; optimising in place. Each holds the device's write gate for its
// run (the upload queue waits for another tool's job, the others are refused while one runs);
// every step pauses background metadata reading and reloads the list afterwards.
import { appAnalytics, ProgressChannel, sessionLog } from '../../core';
import {
  deviceSound,
  hasLoopPoints,
  isDeviceBusyError,
  loopPointsLostNote,
  readVerifiedSound,
  setSampleData,
  WAIT_CANCELLED_TEXT,
  type DeviceJob,
  type SampleMetadata,
} from '../../device';
import type { FileManagerController } from '../loader/FileManagerController';
import type { SlotOverride } from '../loader/listSync';
import { orderBatchMoves, type SlotMove } from '../model/batchMovePlan';
import { padSlot, slotDisplayName, slotsText } from '../model/slotModel';
import { pushUndo, undoAffectedSlots, type UndoEntry } from '../model/undoHistory';
import { deviceSampleName, extractPcm, placedMetadata } from '../pending/pendingPlacement';
import type { PendingBatchSample, PendingBatchUpload } from '../pending/PendingUploadProvider';
import {
  jobProgressOf,
  type Notice,
  type OperationProgress,
  type UploadStatus,
} from './workStatus';
import { runWriteBack } from './writeBack';
import {
  formatSavedBytes,
  isLoopOrMultiRegion,
  isTransportFailure,
  optimisePcm,
  planOptimisation,
  type OptimisationOptions,
} from './optimise';
import {
  duplicateSample,
  moveSample,
  pickCarriedMetadata,
  swapSamples,
  SLOT_OPERATION_DELAY_MS,
  type SlotOperationContext,
  type SlotOperationPhase,
  type SlotOperationResult,
} from './slotOperations';
import { FileReadAhead } from './fileReadAhead';
import { slotUploadBytes } from '../transfer/droppedFiles';
import {
  placedWithoutLoopsNotice,
  uploadedWithoutLoopsNotice,
  wavCarriesLoopPoints,
} from './loopPointNotices';
import { reaimedText, reaimQueue, type QueuedUpload } from './queueWait';

/** How the upload queue is named to another tool that has to wait for it or is refused. */
export const UPLOAD_QUEUE_JOB = 'the upload queue';

export type { Notice, OperationProgress, UploadStatus };

export interface SlotWorkState {
  operation: OperationProgress | null;
  undo: UndoEntry[];
  upload: UploadStatus | null;
  optimising: number | null;
}

export interface UploadItem {
  file: File;
  targetSlot: number;
}

export interface SlotWorkDeps {
  notify: (notice: Notice) => void;
  /** Closes a notice shown with an id. */
  dismiss?: (id: string) => void;
  sleep?: (ms: number) => Promise<void>;
  /** Delay before the list is reloaded after an operation. */
  reloadDelayMs?: number;
  recentForMs?: number;
  /** Clock of the upload percent's publication interval; tests pass a fake one. */
  now?: () => number;
}

const PHASE_TEXTS = (a: number, b: number): Record<SlotOperationPhase, [string, string]> => ({
  'downloading-source': ['Downloading...', 'Waiting...'],
  'downloading-target': ['Waiting...', 'Downloading...'],
  'uploading-to-target': ['Waiting...', `Uploading to slot ${b}...`],
  'uploading-to-source': [`Uploading to slot ${a}...`, 'Done'],
  'deleting-source': ['Cleaning up...', 'Done'],
});

const errorText = (error: unknown, fallback: string) =>
  (error instanceof Error ? error.message : typeof error === 'string' ? error : '') || fallback;

export class SlotWork {
  private state: SlotWorkState = { operation: null, undo: [], upload: null, optimising: null };
  private readonly listeners = new Set<() => void>();
  private queue: QueuedUpload[] = [];
  private queueRunning = false;
  /** Ends the queue's wait for the device when it is cancelled while it waits. */
  private queueWait: AbortController | null = null;
  /** The job this page holds the device with, while it holds it. */
  private job: DeviceJob | null = null;
  private cancelled = false;
  private doneInQueue = 0;
  private writeBackCancelled = false;
  /**
   * The running upload's percent, published at most every 100 ms. A change of percent alone
   * never changes the state, so the page does not re-render for each request.
   */
  readonly uploadPercent: ProgressChannel<number>;

  constructor(
    private readonly fm: FileManagerController,
    private readonly deps: SlotWorkDeps,
  ) {
    this.uploadPercent = new ProgressChannel(0, { now: deps.now });
  }

  getState = (): SlotWorkState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<SlotWorkState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
    const progress = jobProgressOf(this.state);
    if (this.job && progress) this.job.report(progress);
  }

  /** Runs `work` holding the device, its progress shown wherever the user is. */
  private async holding<T>(
    name: string,
    work: () => Promise<T>,
    options: Parameters<FileManagerController['holdDevice']>[2] = {},
  ): Promise<T> {
    return this.fm.holdDevice(
      name,
      async (job) => {
        this.job = job;
        try {
          return await work();
        } finally {
          this.job = null;
        }
      },
      options,
    );
  }

  /**
   * The upload status: a new file, slot or count changes the state; a new percent of the same
   * file only goes to `uploadPercent`.
   */
  private setUpload(upload: UploadStatus | null): void {
    const now = this.state.upload;
    const samePart =
      upload !== null &&
      now !== null &&
      upload.current === now.current &&
      upload.total === now.total &&
      upload.slot === now.slot &&
      upload.cancellable === now.cancellable &&
      upload.waitingFor === now.waitingFor;
    if (samePart) {
      this.uploadPercent.update(upload.percent);
      return;
    }
    this.uploadPercent.set(upload?.percent ?? 0);
    this.set({ upload });
  }

  /** Forgets the history and queue of a device that went away. */
  reset(): void {
    this.queue = [];
    this.cancelled = true;
    this.queueWait?.abort();
    this.set({ operation: null, undo: [], upload: null, optimising: null });
  }

  get busy(): boolean {
    return this.state.operation !== null || this.state.optimising !== null;
  }

  private sleep(ms: number) {
    return this.deps.sleep ? this.deps.sleep(ms) : new Promise<void>((r) => setTimeout(r, ms));
  }

  private context(onProgress?: SlotOperationContext['onProgress']): SlotOperationContext | null {
    const { serial, soundsFolderId } = this.fm.getState();
    if (!this.fm.isConnected() || soundsFolderId == null) {
      this.fm.setError('Device not connected.');
      return null;
    }
    if (!serial) {
      this.fm.setError('Device serial not available.');
      return null;
    }
    return {
      serial,
      soundsFolderId,
      // built before the operation holds the device; writes as its job once it does
      connection: this.fm.liveOps,
      onProgress,
      sleep: this.deps.sleep,
      keepOverwritten: (slot, nodeId, bytes, metadata) =>
        this.fm.keepBytesInBin(slot, nodeId, bytes, metadata),
    };
  }

  private progress(a: number, b: number): SlotOperationContext['onProgress'] {
    return (phase) => {
      const [sourceText, targetText] = PHASE_TEXTS(a, b)[phase] ?? ['Working...', 'Working...'];
      this.set({ operation: { sourceSlot: a, targetSlot: b, sourceText, targetText } });
    };
  }

  private markRecent(slots: number[]): void {
    for (const s of slots) this.fm.recentlyOperated.add(s);
    setTimeout(() => {
      for (const s of slots) this.fm.recentlyOperated.delete(s);
    }, this.deps.recentForMs ?? 5000);
  }

  private async reloadWith(overrides: SlotOverride[]): Promise<void> {
    await this.sleep(this.deps.reloadDelayMs ?? 200);
    await this.fm.loadFiles(overrides);
    await this.fm.syncProjectUsage(false);
  }

  private override(slot: number, from: number | undefined): SlotOverride[] {
    const row = from == null ? undefined : this.fm.rowOf(from);
    return row ? [{ slot, metadata: row.metadata ?? null, sampleName: slotDisplayName(row) }] : [];
  }

  /**
   * Runs one slot operation holding the device, with background reading paused and the busy
   * state set; refused, saying why, while another tool's job holds the device.
   */
  private async exclusive<T>(
    name: string,
    first: OperationProgress,
    work: () => Promise<T>,
  ): Promise<T | undefined> {
    if (this.busy) return undefined;
    this.set({ operation: first });
    this.fm.pauseMetadataLoading();
    try {
      return await this.holding(name, work);
    } catch (error) {
      if (!isDeviceBusyError(error)) throw error;
      this.fm.setError(error.message);
      return undefined;
    } finally {
      this.set({ operation: null });
      this.fm.onUserActionComplete();
    }
  }

  private pushUndo(entry: UndoEntry): void {
    this.set({ undo: pushUndo(this.state.undo, entry) });
  }

  // ---- move and swap -------------------------------------------------------------------

  async moveOrSwap(source: number, target: number, affectedProjects: string[]): Promise<void> {
    const from = this.fm.rowOf(source);
    if (!from) return;
    const to = this.fm.rowOf(target);
    const isSwap = to !== undefined;
    const rom = (isSwap ? [source, target] : [target]).filter((s) => this.fm.isRomSlot(s));
    if (rom.length > 0) {
      this.deps.notify({
        color: 'orange',
        title: 'Factory ROM Slot',
        message: `${rom.length === 1 ? 'Slot' : 'Slots'} ${rom.join(', ')} ${rom.length === 1 ? 'holds' : 'hold'} factory ROM content on this device and cannot be written. Use the user banks (221+).`,
      });
      return;
    }
    const ctx = this.context(this.progress(source, target));
    if (!ctx) return;
    await this.exclusive(
      isSwap ? 'the swap' : 'the move',
      {
        sourceSlot: source,
        targetSlot: target,
        sourceText: 'Working...',
        targetText: 'Working...',
      },
      async () => {
        try {
          const result = isSwap
            ? await swapSamples(source, from.nodeId, target, to.nodeId, ctx)
            : await moveSample(source, target, from.nodeId, ctx);
          if (!result.success) {
            this.deps.notify({
              color: 'red',
              title: isSwap ? 'Swap Failed' : 'Move Failed',
              message: result.message,
            });
            await this.fm.loadFiles();
            return;
          }
          this.pushUndo(
            isSwap
              ? { type: 'swap', slotA: source, slotB: target, affectedProjects }
              : { type: 'move', sourceSlot: source, targetSlot: target, affectedProjects },
          );
          this.deps.notify({
            color: 'green',
            title: isSwap ? 'Samples Swapped' : 'Sample Moved',
            message: result.message,
          });
          if (result.warning)
            this.deps.notify({ color: 'yellow', title: 'Warning', message: result.warning });
          this.markRecent([source, target]);
          await this.reloadWith(
            isSwap
              ? [...this.override(target, source), ...this.override(source, target)]
              : this.override(target, source),
          );
        } catch (error) {
          this.deps.notify({
            color: 'red',
            title: 'Operation Failed',
            message: errorText(error, 'Operation failed'),
          });
        }
      },
    );
  }

  async batchMove(pairs: SlotMove[]): Promise<void> {
    const ctx = this.context();
    if (!ctx || pairs.length === 0) return;
    const nodes = new Map(pairs.map((p) => [p.from, this.fm.rowOf(p.from)?.nodeId]));
    const before = new Map(pairs.map((p) => [p.from, this.fm.rowOf(p.from)]));
    await this.exclusive(
      'the batch move',
      {
        sourceSlot: pairs[0].from,
        targetSlot: pairs[0].to,
        sourceText: 'Working...',
        targetText: 'Working...',
      },
      async () => {
        const done: SlotMove[] = [];
        let loopPointsLost = 0;
        try {
          for (const pair of orderBatchMoves(pairs)) {
            const nodeId = nodes.get(pair.from);
            const text = `Moving ${done.length + 1}/${pairs.length}...`;
            this.set({
              operation: {
                sourceSlot: pair.from,
                targetSlot: pair.to,
                sourceText: text,
                targetText: text,
              },
            });
            if (nodeId == null) continue;
            const result = await moveSample(pair.from, pair.to, nodeId, ctx);
            loopPointsLost += result.loopPointsLost ?? 0;
            if (result.success) done.push(pair);
            else sessionLog('warn', `[FileManager] Batch move pair failed: ${result.message}`);
          }
        } catch (error) {
          this.deps.notify({
            color: 'red',
            title: 'Batch Move Failed',
            message: errorText(error, 'Batch move failed'),
          });
        }
        this.deps.notify({
          color: done.length === pairs.length ? 'green' : 'yellow',
          title: 'Batch Move Complete',
          message: `Moved ${done.length} of ${pairs.length} samples.${loopPointsLostNote(loopPointsLost)}`,
        });
        if (done.length > 0) this.pushUndo({ type: 'batchMove', moves: done });
        this.markRecent(done.flatMap((p) => [p.from, p.to]));
        await this.reloadWith(
          done.flatMap((p) => {
            const row = before.get(p.from);
            return row
              ? [{ slot: p.to, metadata: row.metadata ?? null, sampleName: slotDisplayName(row) }]
              : [];
          }),
        );
      },
    );
  }

  async duplicate(source: number, target: number): Promise<SlotOperationResult | undefined> {
    const from = this.fm.rowOf(source);
    const ctx = this.context((phase) =>
      this.set({
        operation: {
          sourceSlot: source,
          targetSlot: target,
          sourceText:
            phase === 'downloading-source'
              ? 'Downloading...'
              : phase === 'uploading-to-target'
                ? `Uploading to slot ${target}...`
                : 'Working...',
          targetText: '',
        },
      }),
    );
    if (!from || !ctx) return undefined;
    return this.exclusive(
      'the duplicate',
      { sourceSlot: source, targetSlot: target, sourceText: 'Working...', targetText: '' },
      async () => {
        const result = await duplicateSample(source, target, from.nodeId, ctx);
        if (!result.success) {
          this.fm.setError(result.message);
          return result;
        }
        this.pushUndo({
          type: 'duplicate',
          sourceSlot: source,
          targetSlot: target,
          affectedProjects: [],
        });
        await this.fm.loadFiles();
        this.deps.notify({
          color: 'green',
          title: 'Sample Duplicated',
          message: `Duplicated to slot ${target}.${loopPointsLostNote(result.loopPointsLost ?? 0)}`,
          autoClose: 3000,
        });
        return result;
      },
    );
  }

  // ---- rename ---------------------------------------------------------------------------

  /** The metadata a rename writes: the carried keys with the new name, or plain defaults. */
  private async renamedMetadata(
    slot: number,
    name: string,
  ): Promise<{ nodeId: number; metadata: SampleMetadata } | null> {
    const row = this.fm.rowOf(slot);
    if (!row) return null;
    let metadata = row.metadata ?? null;
    if (!metadata || metadata.channels == null || metadata.samplerate == null)
      metadata = (await this.fm.ops().getFileMetadata(row.nodeId)) ?? metadata;
    const carried = pickCarriedMetadata(metadata);
    return {
      nodeId: row.nodeId,
      metadata: carried
        ? { ...carried, name }
        : { name, channels: 1, samplerate: 44_100, format: 's16' },
    };
  }

  private applyName(slot: number, nodeId: number, metadata: SampleMetadata): void {
    const row = this.fm.rowOf(slot);
    if (row)
      this.fm.putRow({
        ...row,
        nodeId,
        sampleName: metadata.name ?? '',
        metadata: { ...(row.metadata ?? {}), name: metadata.name },
      });
  }

  /** Renames one slot's sound; resolves to whether a new name was written. */
  async rename(slot: number, text: string): Promise<boolean> {
    const name = text.trim().slice(0, 16);
    const row = this.fm.rowOf(slot);
    if (!row || !name || name === slotDisplayName(row)) return false;
    if (!this.fm.isConnected()) {
      this.fm.setError('Device not connected.');
      return false;
    }
    const oldName = slotDisplayName(row);
    this.fm.pauseMetadataLoading();
    this.fm.setError(null);
    try {
      return await this.holding('the rename', async () => {
        const next = await this.renamedMetadata(slot, name);
        if (!next) return false;
        await this.fm.ops().setFileMetadata(next.nodeId, next.metadata);
        this.pushUndo({ type: 'rename', slot, oldName, nodeId: next.nodeId });
        this.applyName(slot, next.nodeId, next.metadata);
        void appAnalytics.trackFileRenamed();
        return true;
      });
    } catch (error) {
      this.fm.setError(errorText(error, 'Rename failed'));
      return false;
    } finally {
      this.fm.onUserActionComplete();
    }
  }

  /** Renames several slots in order with a pause between; what was renamed is one undo entry. */
  async batchRename(list: { slot: number; newName: string }[]): Promise<void> {
    if (!this.fm.isConnected()) {
      this.fm.setError('Device not connected.');
      return;
    }
    this.fm.pauseMetadataLoading();
    this.fm.setError(null);
    const done: { slot: number; oldName: string; nodeId: number }[] = [];
    let at = { slot: list[0]?.slot ?? 0, name: '' };
    let started = false;
    try {
      await this.holding('the batch rename', async () => {
        started = true;
        for (const [i, { slot, newName }] of list.entries()) {
          const row = this.fm.rowOf(slot);
          if (!row || !newName) continue;
          const oldName = slotDisplayName(row);
          at = { slot, name: oldName };
          const next = await this.renamedMetadata(slot, newName.slice(0, 16));
          if (!next) continue;
          await this.fm.ops().setFileMetadata(next.nodeId, next.metadata);
          done.push({ slot, oldName, nodeId: next.nodeId });
          this.applyName(slot, next.nodeId, next.metadata);
          if (i < list.length - 1) await this.sleep(SLOT_OPERATION_DELAY_MS);
        }
      });
    } catch (error) {
      if (!started && isDeviceBusyError(error)) {
        this.fm.setError(error.message);
        return;
      }
      const renamed = new Set(done.map((d) => d.slot));
      const left = list.map((e) => e.slot).filter((slot) => !renamed.has(slot));
      this.fm.setError(
        `Batch rename stopped at slot ${at.slot} ("${at.name}"): ${errorText(error, 'the device refused the new name')}. ` +
          `${done.length} of ${list.length} renamed` +
          (left.length > 0
            ? `; ${slotsText(left)} kept ${left.length === 1 ? 'its name' : 'their names'}. `
            : '. ') +
          'Undo puts the renamed ones back, or select the rest and rename them again.',
      );
    } finally {
      if (done.length > 0) this.pushUndo({ type: 'batchRename', entries: done });
      this.fm.onUserActionComplete();
    }
  }

  // ---- undo ----------------------------------------------------------------------------

  async undo(): Promise<void> {
    const entry = this.state.undo[0];
    if (!entry || this.busy) return;
    const ctx = this.context();
    if (!ctx) return;
    const slots = undoAffectedSlots(entry);
    const [a, b] = slots.length >= 2 ? slots : [slots[0] ?? 0, slots[0] ?? 0];
    await this.exclusive(
      'the undo',
      { sourceSlot: a, targetSlot: b, sourceText: 'Undoing...', targetText: 'Undoing...' },
      async () => {
        let result: SlotOperationResult;
        let overrides: SlotOverride[] = [];
        try {
          result = await this.runUndo(entry, ctx, (o) => (overrides = o));
        } catch (error) {
          result = { success: false, message: errorText(error, 'Undo failed') };
        }
        this.set({ undo: this.state.undo.filter((e) => e !== entry) });
        if (!result.success) {
          this.deps.notify({ color: 'red', title: 'Undo Failed', message: result.message });
          return;
        }
        this.deps.notify({ color: 'green', title: 'Undo Successful', message: result.message });
        this.markRecent(undoAffectedSlots(entry));
        await this.reloadWith(overrides);
      },
    );
  }

  private async runUndo(
    entry: UndoEntry,
    ctx: SlotOperationContext,
    setOverrides: (o: SlotOverride[]) => void,
  ): Promise<SlotOperationResult> {
    const missing = {
      success: false,
      message: 'Cannot undo: slot data not available.  Try refreshing.',
    };
    switch (entry.type) {
      case 'move': {
        const row = this.fm.rowOf(entry.targetSlot);
        if (!row) return missing;
        setOverrides(this.override(entry.sourceSlot, entry.targetSlot));
        return moveSample(entry.targetSlot, entry.sourceSlot, row.nodeId, {
          ...ctx,
          onProgress: this.progress(entry.targetSlot, entry.sourceSlot),
        });
      }
      case 'swap': {
        const ra = this.fm.rowOf(entry.slotA);
        const rb = this.fm.rowOf(entry.slotB);
        if (!ra || !rb) return missing;
        setOverrides([
          ...this.override(entry.slotA, entry.slotB),
          ...this.override(entry.slotB, entry.slotA),
        ]);
        return swapSamples(entry.slotA, ra.nodeId, entry.slotB, rb.nodeId, {
          ...ctx,
          onProgress: this.progress(entry.slotA, entry.slotB),
        });
      }
      case 'duplicate': {
        const row = this.fm.rowOf(entry.targetSlot);
        if (!row) return { success: false, message: 'Target slot no longer exists.' };
        this.set({
          operation: {
            sourceSlot: entry.sourceSlot,
            targetSlot: entry.targetSlot,
            sourceText: 'Removing duplicate...',
            targetText: 'Removing duplicate...',
          },
        });
        await ctx.connection.deleteFile(row.nodeId);
        return { success: true, message: `Removed duplicate from slot ${entry.targetSlot}.` };
      }
      case 'batchMove': {
        let done = 0;
        const moves = [...entry.moves].reverse();
        for (const move of moves) {
          const text = `Reversing move ${done + 1}/${moves.length}...`;
          this.set({
            operation: {
              sourceSlot: move.to,
              targetSlot: move.from,
              sourceText: text,
              targetText: text,
            },
          });
          const row = this.fm.rowOf(move.to);
          if (!row) continue;
          const result = await moveSample(move.to, move.from, row.nodeId, ctx);
          if (result.success) done++;
        }
        return done > 0
          ? { success: true, message: `Reversed ${done} of ${moves.length} moves.` }
          : { success: false, message: `Reversed 0 of ${moves.length} moves.` };
      }
      case 'rename': {
        this.set({
          operation: {
            sourceSlot: entry.slot,
            targetSlot: entry.slot,
            sourceText: 'Restoring name...',
            targetText: 'Restoring name...',
          },
        });
        const next = await this.renamedMetadata(entry.slot, entry.oldName);
        if (!next) return { success: false, message: 'File no longer exists in slot.' };
        await ctx.connection.setFileMetadata(next.nodeId, next.metadata);
        setOverrides([{ slot: entry.slot, metadata: next.metadata, sampleName: entry.oldName }]);
        return { success: true, message: `Restored name to "${entry.oldName}".` };
      }
      case 'batchRename': {
        let restored = 0;
        const overrides: SlotOverride[] = [];
        for (const [i, item] of entry.entries.entries()) {
          if (!this.fm.rowOf(item.slot)) continue;
          if (i > 0) await this.sleep(SLOT_OPERATION_DELAY_MS);
          const text = `Restoring name ${i + 1}/${entry.entries.length}...`;
          this.set({
            operation: {
              sourceSlot: item.slot,
              targetSlot: item.slot,
              sourceText: text,
              targetText: text,
            },
          });
          const next = await this.renamedMetadata(item.slot, item.oldName);
          if (!next) continue;
          await ctx.connection.setFileMetadata(next.nodeId, next.metadata);
          overrides.push({ slot: item.slot, metadata: next.metadata, sampleName: item.oldName });
          restored++;
        }
        setOverrides(overrides);
        return restored > 0
          ? {
              success: true,
              message: `Restored ${restored} sample ${restored === 1 ? 'name' : 'names'}.`,
            }
          : { success: false, message: 'File no longer exists in slot.' };
      }
    }
  }

  // ---- upload queue --------------------------------------------------------------------

  /** Adds files for slots; runs the queue unless it already runs. */
  enqueue(items: UploadItem[]): void {
    // what each slot held at the drop: a queue that waits sends nothing over what came since
    this.queue.push(
      ...items.map((item) => {
        const row = this.fm.heldRow(item.targetSlot);
        return { ...item, held: row ? { nodeId: row.nodeId, size: row.size } : null };
      }),
    );
    const status = this.state.upload;
    if (status) this.setUpload({ ...status, total: status.current + this.queue.length });
    if (!this.queueRunning) void this.runQueue();
  }

  /** Drops everything after the file in progress; that one completes. */
  cancelUploads(): void {
    this.writeBackCancelled = true;
    if (!this.queueRunning) return;
    this.cancelled = true;
    this.queueWait?.abort();
    const dropped = this.queue.map((i) => i.targetSlot);
    this.queue = [];
    this.fm.removePlaceholders(dropped);
  }

  private async runQueue(): Promise<void> {
    this.queueRunning = true;
    this.cancelled = false;
    this.doneInQueue = 0;
    sessionLog('info', `[FileManager] Upload queue started: count=${this.queue.length}`);
    this.fm.setError(null);
    this.fm.pauseMetadataLoading();
    // the rows read back after each upload: the reload keeps them instead of reading them again
    const uploaded: SlotOverride[] = [];
    const withoutLoops: { name: string; slot: number }[] = [];
    const reads = new FileReadAhead<File>();
    let waitedFor: string | null = null;
    const wait = new AbortController();
    this.queueWait = wait;
    // shown at once, in the render of the drop: its Cancel is there before the first file goes
    const first = this.queue[0];
    this.setUpload({
      current: 1,
      total: this.queue.length,
      slot: first?.targetSlot ?? 0,
      percent: 0,
      cancellable: true,
    });
    try {
      // a restore or a set load running now is waited for, in sight, not written through
      await this.holding(
        UPLOAD_QUEUE_JOB,
        async () => {
          if (waitedFor) await this.reaimAfterWait(waitedFor);
          await this.sendQueue(uploaded, reads, withoutLoops);
        },
        {
          whenBusy: 'wait',
          signal: wait.signal,
          onCancel: () => this.cancelUploads(),
          onWait: (holder) => {
            waitedFor = holder;
            const status = this.state.upload;
            if (status) this.setUpload({ ...status, waitingFor: holder });
          },
        },
      );
    } catch (error) {
      if (this.cancelled && error instanceof Error && error.message === WAIT_CANCELLED_TEXT) {
        sessionLog('info', '[FileManager] Upload queue cancelled while it waited for the device');
        if (waitedFor) await this.fm.reloadIfStale();
        return;
      }
      const text = errorText(error, 'Upload failed');
      sessionLog(
        'error',
        `[FileManager] Upload failed: error=${text}, completed=${this.doneInQueue}`,
      );
      void appAnalytics.trackError('upload_failed', 'file_manager', { message: text });
      const notSent = this.queue;
      this.fm.removePlaceholders(notSent.map((i) => i.targetSlot));
      this.queue = [];
      await this.fm.loadFiles(uploaded);
      // after the reload, which clears the page error
      this.fm.setError(queueFailureText(text, notSent, this.doneInQueue));
    } finally {
      if (withoutLoops.length > 0) this.deps.notify(uploadedWithoutLoopsNotice(withoutLoops));
      reads.drop();
      this.queueWait = null;
      this.queueRunning = false;
      this.setUpload(null);
      this.fm.onUserActionComplete();
    }
  }

  /** Sends the queued files one by one while the queue holds the device. */
  private async sendQueue(
    uploaded: SlotOverride[],
    reads: FileReadAhead<File>,
    withoutLoops: { name: string; slot: number }[],
  ): Promise<void> {
    while (this.queue.length > 0 && !this.cancelled) {
      const item = this.queue[0];
      this.setUpload({
        current: this.doneInQueue + 1,
        total: this.doneInQueue + this.queue.length,
        slot: item.targetSlot,
        percent: 0,
        cancellable: true,
      });
      // what the slot is sent: a WAV the device reads, converted when it is not one
      const bytes = reads.take(item.file).then((raw) => slotUploadBytes(raw, item.file.name));
      reads.prepare(this.queue[1]?.file);
      uploaded.push(await this.uploadOne(item, bytes));
      if (await wavCarriesLoopPoints(new Uint8Array(await bytes)))
        withoutLoops.push({ name: item.file.name, slot: item.targetSlot });
      this.queue.shift();
      this.doneInQueue++;
    }
    if (this.doneInQueue > 0 && !this.cancelled) {
      sessionLog('info', `[FileManager] Upload queue complete: count=${this.doneInQueue}`);
      void appAnalytics.trackFileUploaded({
        fileCount: this.doneInQueue,
        source: 'file_manager',
      });
    }
    // records just read back need no background check against the device
    this.markRecent(uploaded.map((u) => u.slot));
    await this.fm.loadFiles(uploaded);
  }

  /**
   * After waiting behind another tool's job: the slots are read again, and a file whose slot
   * that job wrote goes to a free one (the page says which); none free stops the queue.
   */
  private async reaimAfterWait(holder: string): Promise<void> {
    await this.fm.reloadIfStale();
    const { files, product } = this.fm.getState();
    const { moved, stuck } = reaimQueue(this.queue, files, product, (s) => this.fm.isRomSlot(s));
    this.fm.putPlaceholders(this.queue.map((item) => item.targetSlot));
    if (moved.length > 0)
      this.deps.notify({
        color: 'yellow',
        title: 'Upload moved',
        message: reaimedText(moved, holder),
        autoClose: 8000,
      });
    if (stuck.length > 0)
      throw new Error(
        `slot ${stuck[0].targetSlot} was written by ${holder} while this upload waited, and no empty slot is left for it, so nothing was written over it`,
      );
  }

  /** Uploads one file (its bytes being read) and shows its row; answers the row's record as read back. */
  private async uploadOne(
    { file, targetSlot }: UploadItem,
    bytes: Promise<ArrayBuffer>,
  ): Promise<SlotOverride> {
    const { soundsFolderId } = this.fm.getState();
    if (soundsFolderId == null)
      throw new Error('Sounds folder not discovered. Please reload files first.');
    if (this.fm.isRomSlot(targetSlot))
      throw new Error(
        `Slot ${targetSlot} holds factory ROM content on this device and cannot be overwritten. Pick a slot in the user banks (221+).`,
      );
    // a sound being replaced goes to the bin first, so a drop never loses it
    await this.fm.keepSlotInBin(targetSlot);
    const ops = this.fm.ops();
    const name = file.name.replace(/\.[^.]*$/, '');
    // the file under the slot's device name; a new File of it would cost a blob copy per file
    const renamed = { name: `${padSlot(targetSlot)}.pcm`, arrayBuffer: () => bytes };
    // the bytes the device got (its PCM, not the WAV), the size its listing will report
    let deviceBytes: number | null = null;
    const nodeId = await ops.uploadFile(
      renamed,
      soundsFolderId,
      targetSlot,
      (sent, total) => {
        deviceBytes = total;
        const status = this.state.upload;
        if (status)
          this.setUpload({ ...status, percent: total > 0 ? Math.round((sent / total) * 100) : 0 });
      },
      name,
    );
    let metadata: SampleMetadata | null = null;
    try {
      metadata = await ops.getFileMetadata(nodeId);
    } catch {
      metadata = null;
    }
    const sampleName = metadata?.name ?? name;
    this.fm.putRow({
      nodeId,
      flags: 0,
      size: deviceBytes ?? file.size,
      name: `${padSlot(targetSlot)}.pcm`,
      isDirectory: false,
      slot: targetSlot,
      metadata,
      sampleName,
      cachedAt: Date.now(),
    });
    return { slot: targetSlot, metadata, sampleName };
  }

  // ---- handed-over samples ------------------------------------------------------------

  /**
   * Why a handed-over sample cannot be placed right now, or null when it can. Asked before the
   * sample leaves its holder, so a refused click keeps it waiting instead of losing it.
   */
  placementBlocker(): string | null {
    const { serial, soundsFolderId, isLoading } = this.fm.getState();
    if (!this.fm.isConnected() || !serial) return 'Device not connected.';
    if (isLoading || soundsFolderId == null)
      return "The device's sample list is still loading. Click a slot again once it shows.";
    if (this.busy || this.state.upload) return 'Wait for the current slot operation to finish.';
    return this.fm.deviceRefusal();
  }

  /** Writes one handed-over sample into a slot (the caller has asked about overwriting). */
  async placePending(sample: PendingBatchSample, slot: number): Promise<boolean> {
    const { serial, soundsFolderId } = this.fm.getState();
    if (!this.fm.isConnected() || soundsFolderId == null || !serial) {
      this.fm.setError('Device not connected.');
      return false;
    }
    if (this.busy) return false;
    this.setUpload({ current: 1, total: 1, slot, percent: 0 });
    this.fm.pauseMetadataLoading();
    this.fm.setError(null);
    try {
      const pcm = extractPcm(sample.wavData);
      const metadata = await placedMetadata(sample);
      if (this.fm.isRomSlot(slot))
        throw new Error(
          `Slot ${slot} holds factory ROM content on this device and cannot be overwritten. Pick a slot in the user banks (221+).`,
        );
      // read before the write: the connection takes the keys the device computes out of it
      const loopsLost = hasLoopPoints(metadata);
      await this.holding('the sample placement', async () => {
        await this.fm.keepSlotInBin(slot);
        await this.fm.writeSlotSound(slot, pcm, metadata, (sent, total) =>
          this.setUpload({
            current: 1,
            total: 1,
            slot,
            percent: total > 0 ? Math.round((sent / total) * 100) : 0,
          }),
        );
      });
      this.markRecent([slot]);
      await this.fm.loadFiles([{ slot, metadata, sampleName: metadata.name ?? '' }]);
      if (loopsLost)
        this.deps.notify(placedWithoutLoopsNotice(metadata.name ?? sample.sampleName, slot));
      return true;
    } catch (error) {
      this.fm.setError(errorText(error, 'Upload failed'));
      return false;
    } finally {
      this.set({ upload: null });
      this.fm.onUserActionComplete();
    }
  }

  /** Writes a confirmed write-back batch; answers how many samples were written. */
  async writeBack(batch: PendingBatchUpload): Promise<number> {
    if (this.busy || this.state.upload) return 0;
    this.writeBackCancelled = false;
    try {
      return await this.holding(
        'the write-back',
        () =>
          runWriteBack(batch, {
            fm: this.fm,
            notify: this.deps.notify,
            setUpload: (upload) => this.setUpload(upload),
            markRecent: (slots) => this.markRecent(slots),
            isCancelled: () => this.writeBackCancelled,
          }),
        { onCancel: () => this.cancelUploads() },
      );
    } catch (error) {
      if (!isDeviceBusyError(error)) throw error;
      this.deps.notify({ color: 'red', title: 'Write-back not started', message: error.message });
      return 0;
    }
  }

  /** Writes a handed-over batch into the given slots, one sample each, in order. */
  async placeBatch(samples: PendingBatchSample[], slots: number[]): Promise<void> {
    const { serial, soundsFolderId } = this.fm.getState();
    if (!this.fm.isConnected() || soundsFolderId == null || !serial) {
      this.fm.setError('Device not connected.');
      return;
    }
    const count = samples.length;
    let done = 0;
    let shortened = 0;
    let loopsLost = 0;
    let failure: string | null = null;
    const overrides: SlotOverride[] = [];
    this.fm.pauseMetadataLoading();
    try {
      await this.holding('the batch upload', async () => {
        for (let i = 0; i < Math.min(count, slots.length); i++) {
          const slot = slots[i];
          const sample = samples[i];
          this.set({ upload: { current: i + 1, total: count, slot, percent: 0 } });
          let pcm: Uint8Array;
          try {
            pcm = extractPcm(sample.wavData);
          } catch {
            sessionLog('warn', `[FileManager] Batch sample ${i + 1} has no PCM data, skipped`);
            continue;
          }
          if (deviceSampleName(sample.sampleName).shortened) shortened++;
          if (this.fm.isRomSlot(slot)) {
            sessionLog('warn', `[FileManager] Batch upload skipped ROM slot ${slot}`);
            continue;
          }
          const metadata = await placedMetadata(sample);
          await this.fm.keepSlotInBin(slot);
          const looped = hasLoopPoints(metadata);
          await this.fm.writeSlotSound(slot, pcm, metadata);
          done++;
          if (looped) loopsLost++;
          this.markRecent([slot]);
          overrides.push({ slot, metadata, sampleName: metadata.name ?? '' });
        }
      });
      const lost = count - Math.min(count, slots.length);
      this.deps.notify({
        color: 'green',
        title: 'Batch Upload Complete',
        message:
          `${done} of ${count} ${count === 1 ? 'sample' : 'samples'} uploaded successfully.` +
          (shortened > 0
            ? ` ${shortened} ${shortened === 1 ? 'name was' : 'names were'} shortened to the device's 16-character limit.`
            : '') +
          (lost > 0
            ? ` ${lost} did not fit before slot 999 and ${lost === 1 ? 'was' : 'were'} not uploaded.`
            : '') +
          loopPointsLostNote(loopsLost),
        autoClose: shortened > 0 || lost > 0 || loopsLost > 0 ? 7000 : 4000,
      });
    } catch (error) {
      failure = errorText(error, 'Batch upload failed');
      this.deps.notify({
        color: 'red',
        title: 'Batch Upload Failed',
        message: `Uploaded ${done} of ${count} before error: ${errorText(error, 'Unknown error')}`,
        autoClose: 6000,
      });
    } finally {
      await this.fm.loadFiles(overrides).catch(() => undefined);
      // after the reload, which clears the page error
      if (failure) this.fm.setError(failure);
      this.set({ upload: null });
      this.fm.onUserActionComplete();
    }
  }

  // ---- optimise ------------------------------------------------------------------------

  /** Optimises the slots one by one and reports a summary; returns the per-slot results. */
  async optimise(
    slots: number[],
    options: OptimisationOptions,
  ): Promise<{ slot: number; status: string; bytesSaved: number; reason?: string }[]> {
    const results: {
      slot: number;
      status: 'changed' | 'skipped' | 'failed';
      bytesSaved: number;
      reason?: string;
    }[] = [];
    if (this.busy) {
      this.deps.notify({
        color: 'yellow',
        title: 'Already optimising',
        message: 'Wait for the current optimise pass to finish before starting another.',
        autoClose: 4000,
      });
      return results;
    }
    const { serial, soundsFolderId } = this.fm.getState();
    this.set({ optimising: slots[0] ?? null });
    this.fm.setError(null);
    this.fm.pauseMetadataLoading();
    let stopReason: string | null = null;
    try {
      await this.holding('the optimise pass', async () => {
        for (const slot of slots) {
          const fail = (reason: string) =>
            results.push({ slot, status: 'failed', bytesSaved: 0, reason });
          const skip = (reason?: string) =>
            results.push({ slot, status: 'skipped', bytesSaved: 0, reason });
          if (!serial || soundsFolderId == null) {
            fail('Device not ready.');
            continue;
          }
          if (stopReason) {
            fail(stopReason);
            continue;
          }
          if (!this.fm.isConnected()) {
            stopReason = 'Device disconnected.';
            fail(stopReason);
            continue;
          }
          const row = this.fm.rowOf(slot);
          if (!row) {
            fail('Slot is empty.');
            continue;
          }
          if (this.fm.isRomSlot(slot)) {
            skip('Factory ROM content cannot be rewritten on this device.');
            continue;
          }
          this.set({ optimising: slot });
          const noticeId = `file-manager-optimise-${slot}`;
          this.deps.notify({
            id: noticeId,
            color: 'blue',
            title: `Optimising slot ${slot}`,
            message: slotDisplayName(row, `Slot ${slot}`),
            loading: true,
            closable: false,
            autoClose: false,
          });
          const ops = this.fm.ops();
          try {
            let metadata: SampleMetadata | null;
            try {
              metadata = await ops.getFileMetadata(row.nodeId);
            } catch (error) {
              if (isTransportFailure(error)) stopReason = 'Device transport failure.';
              fail(`Could not read device metadata: ${errorText(error, 'unknown error')}`);
              continue;
            }
            if (!metadata) {
              skip('Slot is no longer on the device.');
              continue;
            }
            if (isLoopOrMultiRegion(metadata)) {
              skip('Multisample / looped sample.');
              continue;
            }
            const listed = row.metadata ?? {};
            const channels = Number(metadata.channels ?? listed.channels ?? 1);
            const sampleRate = Number(metadata.samplerate ?? listed.samplerate ?? 0);
            const format = String(metadata.format ?? listed.format ?? 's16');
            if (!(sampleRate > 0)) {
              skip('Sample rate is unknown.');
              continue;
            }
            const plan = planOptimisation({ channels, sampleRate, format }, options);
            if (!plan || plan.alreadyOptimal) {
              skip();
              continue;
            }
            let data: Uint8Array;
            try {
              // checked against the record just read: a damaged download is read again, never optimised
              const sound = await readVerifiedSound(deviceSound(ops, row.nodeId), {
                slot,
                known: metadata,
                label: () => slotDisplayName(row, `Slot ${slot}`),
                outcome: 'It was left as it was.',
                logTag: 'FileManager',
              });
              data = sound.data;
            } catch (error) {
              if (isTransportFailure(error)) stopReason = 'Device transport failure.';
              fail(`Download failed: ${errorText(error, 'unknown error')}`);
              continue;
            }
            if (data.length === 0) {
              fail('Could not download the original sample.');
              continue;
            }
            const outcome = await optimisePcm({ data, channels, sampleRate, format }, options);
            if (!outcome.changed) {
              skip();
              continue;
            }
            const carried: SampleMetadata = {
              ...pickCarriedMetadata(metadata),
              channels: outcome.channels,
              samplerate: outcome.sampleRate,
              format: outcome.format,
            };
            let nodeId: number;
            try {
              nodeId = await ops.uploadRawFile(
                outcome.data,
                `${padSlot(slot)}.pcm`,
                soundsFolderId,
                row.nodeId,
                undefined,
                false,
                carried,
              );
            } catch (error) {
              if (isTransportFailure(error)) stopReason = 'Device transport failure.';
              fail(errorText(error, 'Upload failed.'));
              continue;
            }
            this.fm.putRow({ ...row, nodeId, size: outcome.data.length, metadata: carried });
            await setSampleData(serial, slot, nodeId, outcome.data, carried).catch(() => undefined);
            sessionLog(
              'info',
              `[FileManager] Optimised slot ${slot}: ${outcome.originalBytes} -> ${outcome.optimisedBytes} bytes`,
            );
            results.push({ slot, status: 'changed', bytesSaved: outcome.bytesSaved });
          } catch (error) {
            void appAnalytics.trackError('optimise_failed', 'file_manager', {
              message: errorText(error, ''),
            });
            fail(errorText(error, 'Optimisation failed.'));
          } finally {
            this.deps.dismiss?.(noticeId);
          }
        }
      });
    } catch (error) {
      if (!isDeviceBusyError(error)) throw error;
      this.fm.setError(error.message);
      return results;
    } finally {
      this.set({ optimising: null });
      this.fm.scheduleCacheSave();
      this.fm.onUserActionComplete();
    }
    for (const notice of optimiseSummary(results)) this.deps.notify(notice);
    return results;
  }
}

/**
 * What a stopped upload queue tells the user: the file that failed and why, every file that
 * was not sent with the slot it was meant for, what was uploaded, and what to do.
 */
export function queueFailureText(reason: string, notSent: UploadItem[], uploaded: number): string {
  const [failed, ...rest] = notSent;
  if (!failed) return reason;
  const label = (item: UploadItem) => `"${item.file.name}" (slot ${item.targetSlot})`;
  const advice = /not enough space|no free slot/i.test(reason)
    ? 'Free space on the device (delete or optimise sounds), then drop the files that were not sent again.'
    : 'Fix the cause above, then drop the files that were not sent again.';
  return [
    `${label(failed)} was not uploaded: ${reason}`,
    rest.length > 0
      ? `${rest.length === 1 ? 'This file was' : `These ${rest.length} files were`} not sent either: ${rest.map(label).join(', ')}.`
      : '',
    `${uploaded} ${uploaded === 1 ? 'file was' : 'files were'} uploaded before it.`,
    advice,
  ]
    .filter(Boolean)
    .join('  ');
}

export function optimiseSummary(
  results: { slot: number; status: string; bytesSaved: number; reason?: string }[],
): Notice[] {
  const changed = results.filter((r) => r.status === 'changed');
  const failed = results.filter((r) => r.status === 'failed');
  const skipped = results.filter((r) => r.status === 'skipped');
  const notices: Notice[] = [];
  if (changed.length === 0 && failed.length === 0) {
    const reasons = [...new Set(skipped.map((r) => r.reason).filter(Boolean))];
    return [
      {
        color: 'gray',
        title: 'Nothing to optimise',
        message:
          reasons.length > 0
            ? reasons.join('  ')
            : 'Every selected sample already matches the chosen settings.',
        autoClose: 4000,
      },
    ];
  }
  if (changed.length > 0) {
    const saved = changed.reduce((n, r) => n + r.bytesSaved, 0);
    notices.push({
      color: 'green',
      title: changed.length === 1 ? 'Sample optimised' : `Optimised ${changed.length} samples`,
      message: `Freed ${formatSavedBytes(saved)}${skipped.length > 0 ? `, skipped ${skipped.length}` : ''}${failed.length > 0 ? `, failed ${failed.length}` : ''}.`,
      autoClose: 5000,
    });
  }
  if (failed.length > 0)
    notices.push({
      color: 'red',
      title:
        failed.length === 1
          ? 'Optimisation failed'
          : `Optimisation failed on ${failed.length} samples`,
      message: failed
        .slice(0, 3)
        .map((r) => `Slot ${r.slot}: ${r.reason ?? 'unknown error'}`)
        .join('\n'),
      autoClose: 8000,
    });
  return notices;
}

export const displayNameOf = (fm: FileManagerController, slot: number) =>
  slotDisplayName(fm.rowOf(slot), `Slot ${slot}`);
