// The slot work's store and the one way it writes to the device: `hold` refuses, naming the running
// job, while one of the page's own jobs or another tool's holds the device, and holds the write gate.
import type { LeftOutFile } from '../../audio';
import { Listeners, ProgressChannel } from '../../core';
import {
  busyText,
  DeviceBusyError,
  isDeviceBusyError,
  type DeviceJob,
  type DeviceJobOptions,
} from '../../device';
import type { FileManagerController } from '../loader/FileManagerController';
import type { SlotOverride } from '../loader/listSync';
import { slotDisplayName } from '../model/slotModel';
import { pushUndo, type UndoEntry } from '../model/undoHistory';
import type { SlotOperationContext, SlotOperationPhase } from './slotOperations';
import { NOT_CONNECTED_TEXT } from './slotWorkNotices';
import {
  jobProgressOf,
  type FilesLeftOut,
  type Notice,
  type OperationProgress,
  type UploadStatus,
} from './workStatus';

export interface SlotWorkState {
  operation: OperationProgress | null;
  undo: UndoEntry[];
  upload: UploadStatus | null;
  optimising: number | null;
  /** The files the last drop did not send, at the slot it was dropped on. */
  leftOut: FilesLeftOut | null;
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

const EMPTY: SlotWorkState = {
  operation: null,
  undo: [],
  upload: null,
  optimising: null,
  leftOut: null,
};

export class SlotWorkCore {
  private state: SlotWorkState = EMPTY;
  private readonly listeners = new Listeners();
  /** The job this page holds the device with, while it holds it. */
  private job: DeviceJob | null = null;
  /** The page's own jobs, each from the moment it asks for the device until it ends. */
  private readonly running: { name: string; cancellable: boolean }[] = [];
  /**
   * The running upload's percent, published at most every 100 ms. A change of percent alone
   * never changes the state, so the page does not re-render for each request.
   */
  readonly uploadPercent: ProgressChannel<number>;

  constructor(
    readonly fm: FileManagerController,
    readonly deps: SlotWorkDeps,
  ) {
    this.uploadPercent = new ProgressChannel(0, { now: deps.now });
  }

  getState = (): SlotWorkState => this.state;

  subscribe = this.listeners.subscribe;

  set(change: Partial<SlotWorkState>): void {
    this.state = { ...this.state, ...change };
    this.listeners.notify();
    const progress = jobProgressOf(this.state);
    if (this.job && progress) this.job.report(progress);
  }

  /** Empties the store: no history, no work shown. */
  clear(): void {
    this.set(EMPTY);
  }

  /** Some slot work runs or waits for the device: an upload, an operation, optimising. */
  get busy(): boolean {
    const { operation, optimising, upload } = this.state;
    return this.running.length > 0 || operation !== null || optimising !== null || upload !== null;
  }

  /** Why a write started now is refused, naming the job that holds the device; else null. */
  refusal(): string | null {
    const other = this.fm.deviceRefusal();
    if (other) return other;
    const [first] = this.running;
    return first ? busyText(first.name, false, first.cancellable) : null;
  }

  /**
   * Runs `work` holding the device, its progress shown wherever the user is. Every device write
   * of the slot work goes through here: while one of the page's jobs runs (or waits for the
   * device) another is refused with a `DeviceBusyError` naming it, as the write gate refuses
   * other tools; the upload queue (`whenBusy: 'wait'`) waits in the gate's line instead.
   */
  async hold<T>(name: string, work: () => Promise<T>, options: DeviceJobOptions = {}): Promise<T> {
    if (this.running.length > 0 && options.whenBusy !== 'wait')
      throw new DeviceBusyError(this.running[0].name, this.refusal() as string);
    const mine = { name, cancellable: options.onCancel !== undefined };
    this.running.push(mine);
    try {
      return await this.fm.holdDevice(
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
    } finally {
      this.running.splice(this.running.indexOf(mine), 1);
    }
  }

  /** Runs `work` with the background metadata reading paused, resumed however it ends. */
  paused<T>(work: () => Promise<T>): Promise<T> {
    return this.fm.withBackgroundPaused(work);
  }

  /**
   * Runs one slot operation holding the device, with background reading paused and its first
   * progress shown; refused, saying why, while another job holds the device.
   */
  async exclusive<T>(
    name: string,
    first: OperationProgress,
    work: () => Promise<T>,
  ): Promise<T | undefined> {
    const refused = this.busy ? this.refusal() : null;
    if (this.busy) {
      if (refused) this.fm.setError(refused);
      return undefined;
    }
    this.set({ operation: first });
    return this.paused(async () => {
      try {
        return await this.hold(name, work);
      } catch (error) {
        if (!isDeviceBusyError(error)) throw error;
        this.fm.setError(error.message);
        return undefined;
      } finally {
        this.set({ operation: null });
      }
    });
  }

  /**
   * The upload status: a new file, slot or count changes the state; a new percent of the same
   * file only goes to `uploadPercent`.
   */
  setUpload(upload: UploadStatus | null): void {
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

  /**
   * Shows the files a drop on `slot` left out; the files the queue cannot read join them there.
   * None: the last drop's notice goes.
   */
  showLeftOut(slot: number, files: readonly LeftOutFile[]): void {
    this.set({ leftOut: { slot, files } });
  }

  /** Adds a file the queue could not send to the notice of its drop (or starts one there). */
  addLeftOut(slot: number, file: LeftOutFile): void {
    const now = this.state.leftOut;
    this.set({ leftOut: { slot: now?.slot ?? slot, files: [...(now?.files ?? []), file] } });
  }

  /** Says at the drop's notice why none of the drop was sent (its left-out files stay named). */
  refuseDrop(slot: number, refused: string): void {
    const now = this.state.leftOut;
    this.set({ leftOut: { slot: now?.slot ?? slot, files: now?.files ?? [], refused } });
  }

  sleep(ms: number): Promise<void> {
    return this.deps.sleep ? this.deps.sleep(ms) : new Promise<void>((r) => setTimeout(r, ms));
  }

  /** The connected device's serial and sounds folder, or null after saying it is not connected. */
  connectedDevice(): { serial: string; soundsFolderId: number } | null {
    const { serial, soundsFolderId } = this.fm.getState();
    if (!this.fm.isConnected() || soundsFolderId == null || !serial) {
      this.fm.setError(NOT_CONNECTED_TEXT);
      return null;
    }
    return { serial, soundsFolderId };
  }

  context(onProgress?: SlotOperationContext['onProgress']): SlotOperationContext | null {
    const { serial, soundsFolderId } = this.fm.getState();
    if (!this.fm.isConnected() || soundsFolderId == null) {
      this.fm.setError(NOT_CONNECTED_TEXT);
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

  progress(a: number, b: number): SlotOperationContext['onProgress'] {
    return (phase) => {
      const [sourceText, targetText] = PHASE_TEXTS(a, b)[phase] ?? ['Working...', 'Working...'];
      this.set({ operation: { sourceSlot: a, targetSlot: b, sourceText, targetText } });
    };
  }

  /** Shows one progress text on both rows of a running operation. */
  step(sourceSlot: number, targetSlot: number, text: string): void {
    this.set({ operation: { sourceSlot, targetSlot, sourceText: text, targetText: text } });
  }

  markRecent(slots: number[]): void {
    for (const s of slots) this.fm.recentlyOperated.add(s);
    setTimeout(() => {
      for (const s of slots) this.fm.recentlyOperated.delete(s);
    }, this.deps.recentForMs ?? 5000);
  }

  async reloadWith(overrides: SlotOverride[]): Promise<void> {
    await this.sleep(this.deps.reloadDelayMs ?? 200);
    await this.fm.loadFiles(overrides);
    await this.fm.syncProjectUsage(false);
  }

  /** The row `slot` shows after the sound of `from` landed there. */
  override(slot: number, from: number | undefined): SlotOverride[] {
    const row = from == null ? undefined : this.fm.rowOf(from);
    return row ? [{ slot, metadata: row.metadata ?? null, sampleName: slotDisplayName(row) }] : [];
  }

  pushUndo(entry: UndoEntry): void {
    this.set({ undo: pushUndo(this.state.undo, entry) });
  }
}
