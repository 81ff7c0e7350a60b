// The page's writing work on slots, one surface over its parts: moves, swaps, duplicates and
// renames, their undo, the file upload queue, handed-over samples and the optimise run. Every
// device write goes through `SlotWorkCore.hold`, so one slot operation runs at a time: another
// one (or another tool's job) is refused with a text naming the running job, and only the
// upload queue waits in line. Each run pauses background metadata reading and reloads the list.
import type { LeftOutFile } from '../../audio';
import type { FileManagerController } from '../loader/FileManagerController';
import type { SlotMove } from '../model/batchMovePlan';
import type { PendingBatchSample, PendingBatchUpload } from '../pending/PendingUploadProvider';
import type { OptimisationOptions } from './optimise';
import { optimise } from './optimiseRun';
import type { SlotOperationResult } from './slotOperations';
import { batchMove, duplicate, moveOrSwap } from './slotMoves';
import { placeBatch, placementBlocker, placePending, writeBack } from './slotPlacement';
import { batchRename, rename } from './slotRenames';
import { undo } from './slotUndo';
import type { UndoEntry } from '../model/undoHistory';
import { SlotWorkCore, type SlotWorkDeps, type SlotWorkState } from './slotWorkCore';
import type { OptimiseResult } from './slotWorkNotices';
import { UploadQueue, type UploadItem } from './uploadQueue';
import type { FilesLeftOut, Notice } from './workStatus';

export type { FilesLeftOut, Notice, UploadItem };

export class SlotWork {
  private readonly work: SlotWorkCore;
  private readonly queue: UploadQueue;

  constructor(fm: FileManagerController, deps: SlotWorkDeps) {
    this.work = new SlotWorkCore(fm, deps);
    this.queue = new UploadQueue(this.work);
  }

  getState = (): SlotWorkState => this.work.getState();
  subscribe = (listener: () => void): (() => void) => this.work.subscribe(listener);

  get uploadPercent() {
    return this.work.uploadPercent;
  }

  /** Some slot work runs or waits for the device, an upload included. */
  get busy(): boolean {
    return this.work.busy;
  }

  /** Forgets the history and queue of a device that went away. */
  reset(): void {
    this.queue.reset();
    this.work.clear();
  }

  moveOrSwap(source: number, target: number, affectedProjects: string[]): Promise<void> {
    return moveOrSwap(this.work, source, target, affectedProjects);
  }

  batchMove(pairs: SlotMove[]): Promise<void> {
    return batchMove(this.work, pairs);
  }

  duplicate(source: number, target: number): Promise<SlotOperationResult | undefined> {
    return duplicate(this.work, source, target);
  }

  /** Renames one slot's sound; resolves to whether a new name was written. */
  rename(slot: number, text: string): Promise<boolean> {
    return rename(this.work, slot, text);
  }

  /** Renames several slots in order with a pause between; what was renamed is one undo entry. */
  batchRename(list: { slot: number; newName: string }[]): Promise<void> {
    return batchRename(this.work, list);
  }

  /** Undoes the newest entry; with `named`, only while that entry is still the newest. */
  undo(named?: UndoEntry): Promise<void> {
    return undo(this.work, named);
  }

  /** Adds files for slots; runs the queue unless it already runs. */
  enqueue(items: UploadItem[]): void {
    this.queue.enqueue(items);
  }

  /** Drops everything after the file in progress; that one completes. */
  cancelUploads(): void {
    this.queue.cancel();
  }

  /** Shows the files a drop on `slot` left out, replacing the last drop's (none: it goes). */
  showLeftOut(slot: number, files: readonly LeftOutFile[]): void {
    this.work.showLeftOut(slot, files);
  }

  /** Why a handed-over sample cannot be placed right now, or null when it can. */
  placementBlocker(): string | null {
    return placementBlocker(this.work);
  }

  /** Writes one handed-over sample into a slot (the caller has asked about overwriting). */
  placePending(sample: PendingBatchSample, slot: number): Promise<boolean> {
    return placePending(this.work, sample, slot);
  }

  /** Writes a confirmed write-back batch; answers how many samples were written. */
  writeBack(batch: PendingBatchUpload): Promise<number> {
    return writeBack(this.work, this.queue, batch);
  }

  /** Writes a handed-over batch into the given slots, one sample each, in order. */
  placeBatch(samples: PendingBatchSample[], slots: number[]): Promise<void> {
    return placeBatch(this.work, samples, slots);
  }

  /** Optimises the slots one by one and reports a summary; returns the per-slot results. */
  optimise(slots: number[], options: OptimisationOptions): Promise<OptimiseResult[]> {
    return optimise(this.work, slots, options);
  }
}
