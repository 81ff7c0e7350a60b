// The file upload queue: dropped and picked files sent to their slots one by one, with cancel;
// it waits in line behind another tool's job and re-aims files whose slots that job wrote. The
// files of each drop are checked against what the connected model takes before the first of
// them is sent.
import { leftOutReason } from '../../audio';
import { appAnalytics, errorKind, errorText, KindedError, sessionLog } from '../../core';
import { isNoRoomRefusal, isSlotWriteError } from '../../device';
import type { SlotOverride } from '../loader/listSync';
import { LIST_READ_SINCE, padSlot, seenRecord, slotDisplayName } from '../model/slotModel';
import { slotUploadBytes } from '../transfer/droppedFiles';
import { FileReadAhead } from './fileReadAhead';
import { uploadedWithoutLoopsNotice, wavCarriesLoopPoints } from './loopPointNotices';
import { freeSlotFor, reaimedText, reaimQueue, type QueuedUpload } from './queueWait';
import { checkDroppedFiles, mendedFileBytes, mendedNotice, refusedFilesText } from './soundValues';
import { type SlotWorkCore } from './slotWorkCore';
import {
  queueFailureText,
  replacedOnUploadNotice,
  romSlotText,
  uploadMovedText,
} from './slotWorkNotices';

/** How the upload queue is named to another tool that has to wait for it or is refused. */
export const UPLOAD_QUEUE_JOB = 'the upload queue';

export interface UploadItem {
  file: File;
  targetSlot: number;
}

export class UploadQueue {
  private queue: QueuedUpload[] = [];
  private running = false;
  /** Ends the queue's wait for the device when it is cancelled while it waits. */
  private wait: AbortController | null = null;
  private cancelled = false;
  private done = 0;
  /** What the checks of this run mended on the way, said once it ends. */
  private mended: string[] = [];
  /** Set by Cancel; a write-back run reads it between samples. */
  writeBackCancelled = false;

  constructor(private readonly work: SlotWorkCore) {}

  /**
   * The files of a queue whose device went away, not sent (the one on its way first): the run
   * names them when it ends.
   */
  private abandoned: QueuedUpload[] = [];

  /** Set while a run's device went away under it. */
  private lost = false;

  /** Forgets the files of a device that went away; the run says which were not sent. */
  reset(): void {
    if (this.running) {
      this.abandoned = [...this.queue];
      this.lost = true;
    }
    this.queue = [];
    this.cancelled = true;
    this.wait?.abort();
  }

  /** Adds files for slots; runs the queue unless it already runs. */
  enqueue(items: UploadItem[]): void {
    const { fm } = this.work;
    // what each slot held at the drop: a queue that waits sends nothing over what came since
    this.queue.push(
      ...items.map((item) => {
        const row = fm.heldRow(item.targetSlot);
        const record = seenRecord(row);
        return {
          ...item,
          held: row && record ? { nodeId: row.nodeId, size: row.size, record } : null,
        };
      }),
    );
    const status = this.work.getState().upload;
    if (status) this.work.setUpload({ ...status, total: status.current + this.queue.length });
    if (!this.running) void this.run();
  }

  /** Drops everything after the file in progress; that one completes. */
  cancel(): void {
    this.writeBackCancelled = true;
    if (!this.running) return;
    this.cancelled = true;
    this.wait?.abort();
    const dropped = this.queue.map((i) => i.targetSlot);
    this.queue = [];
    this.work.fm.removePlaceholders(dropped);
  }

  private async run(): Promise<void> {
    const { fm, deps } = this.work;
    this.running = true;
    this.cancelled = false;
    this.done = 0;
    this.mended = [];
    sessionLog('info', `[FileManager] Upload queue started: count=${this.queue.length}`);
    fm.setError(null);
    // the rows read back after each upload: the reload keeps them instead of reading them again
    const uploaded: SlotOverride[] = [];
    const withoutLoops: { name: string; slot: number }[] = [];
    const reads = new FileReadAhead<File>();
    let waitedFor: string | null = null;
    const wait = new AbortController();
    this.wait = wait;
    // shown at once, in the render of the drop: its Cancel is there before the first file goes
    const first = this.queue[0];
    this.work.setUpload({
      current: 1,
      total: this.queue.length,
      slot: first?.targetSlot ?? 0,
      percent: 0,
      cancellable: true,
    });
    await this.work.paused(async () => {
      try {
        // a restore or a set load running now is waited for, in sight, not written through
        await this.work.hold(
          UPLOAD_QUEUE_JOB,
          async () => {
            if (waitedFor) await this.reaimAfterWait(waitedFor);
            await this.send(uploaded, reads, withoutLoops);
          },
          {
            whenBusy: 'wait',
            signal: wait.signal,
            onCancel: () => this.cancel(),
            onWait: (holder) => {
              waitedFor = holder;
              const status = this.work.getState().upload;
              if (status) this.work.setUpload({ ...status, waitingFor: holder });
            },
          },
        );
      } catch (error) {
        if (this.cancelled && !this.lost && errorKind(error) === 'cancelled') {
          sessionLog('info', '[FileManager] Upload queue cancelled while it waited for the device');
          if (waitedFor) await fm.reloadIfStale();
          return;
        }
        const text =
          this.lost && errorKind(error) === 'cancelled'
            ? 'The device was disconnected.'
            : errorText(error, 'Upload failed');
        sessionLog('error', `[FileManager] Upload failed: error=${text}, completed=${this.done}`);
        void appAnalytics.trackError('upload_failed', 'file_manager', { message: text });
        // a device that went away took the queue with it: what it held is named all the same
        const notSent = this.queue.length > 0 ? this.queue : this.abandoned;
        fm.removePlaceholders(notSent.map((i) => i.targetSlot));
        this.queue = [];
        this.abandoned = [];
        await fm.loadFiles(uploaded).catch(() => undefined);
        const unknown = isSlotWriteError(error) && error.outcome === 'unknown';
        const failure = queueFailureText(text, notSent, this.done, isNoRoomRefusal(error), unknown);
        // after the reload, which clears the page error; and as a notice, which the page that
        // has no device left to show still shows
        fm.setError(failure);
        if (errorKind(error) === 'device-gone' || this.lost)
          deps.notify({
            color: 'red',
            title: 'Upload Stopped',
            message: failure,
            autoClose: false,
          });
      } finally {
        this.lost = false;
        if (withoutLoops.length > 0) deps.notify(uploadedWithoutLoopsNotice(withoutLoops));
        if (this.mended.length > 0) deps.notify(mendedNotice(this.mended));
        reads.drop();
        this.wait = null;
        this.running = false;
        this.work.setUpload(null);
      }
    });
  }

  /** Sends the queued files one by one while the queue holds the device. */
  private async send(
    uploaded: SlotOverride[],
    reads: FileReadAhead<File>,
    withoutLoops: { name: string; slot: number }[],
  ): Promise<void> {
    while (this.queue.length > 0 && !this.cancelled) {
      // a drop's files are checked, all of them, before the first of them is sent
      if (!this.queue[0].checked && !(await this.checkWaiting())) break;
      const item = this.queue[0];
      this.work.setUpload({
        current: this.done + 1,
        total: this.done + this.queue.length,
        slot: item.targetSlot,
        percent: 0,
        cancellable: true,
      });
      // what the slot is sent: a WAV the device reads, converted when it is not one
      const reading = reads
        .take(item.file)
        .then((raw) => slotUploadBytes(raw, item.file.name))
        .then((bytes) => mendedFileBytes(bytes, item.checked?.mends));
      reads.prepare(this.queue[1]?.file);
      let bytes: ArrayBuffer;
      try {
        bytes = await reading;
      } catch (error) {
        // a file this computer cannot read is left out, named at its drop; the others go on
        this.leaveOut(item, error);
        continue;
      }
      uploaded.push(await this.uploadOne(item, bytes));
      if (await wavCarriesLoopPoints(new Uint8Array(bytes)))
        withoutLoops.push({ name: item.file.name, slot: item.targetSlot });
      this.queue.shift();
      this.done++;
    }
    // the device went away between two files: the queue stops there, naming what was not sent
    if (this.lost && this.abandoned.length > 0)
      throw new KindedError('device-gone', 'The device was disconnected.');
    if (this.done > 0 && !this.cancelled) {
      sessionLog('info', `[FileManager] Upload queue complete: count=${this.done}`);
      void appAnalytics.trackFileUploaded({ fileCount: this.done, source: 'file_manager' });
    }
    // records just read back need no background check against the device
    this.work.markRecent(uploaded.map((u) => u.slot));
    await this.work.fm.loadFiles(uploaded);
  }

  /**
   * Checks the files not checked yet (the drops since the last check) against the connected
   * model; false when they are refused: they leave the queue, and the drop's notice says why.
   */
  private async checkWaiting(): Promise<boolean> {
    const { fm } = this.work;
    const waiting = this.queue.filter((item) => !item.checked);
    const check = await checkDroppedFiles(fm.getState().product, waiting);
    if (!check.ok) {
      sessionLog(
        'warn',
        `[FileManager] Upload refused before its first file: count=${waiting.length}, values=${check.refused.length}`,
      );
      this.queue = this.queue.filter((item) => item.checked);
      fm.removePlaceholders(waiting.map((item) => item.targetSlot));
      const text = refusedFilesText(check.refused, waiting.length, this.done);
      this.work.refuseDrop(waiting[0]?.targetSlot ?? 0, text);
      return false;
    }
    for (const item of waiting) item.checked = { mends: check.mends.get(item.file) };
    this.mended.push(...check.mended);
    return true;
  }

  /** Takes a file that could not be read out of the queue; its slot keeps what it held. */
  private leaveOut(item: QueuedUpload, error: unknown): void {
    const reason = leftOutReason(error);
    sessionLog(
      'warn',
      `[FileManager] Upload skipped, file not readable: file=${item.file.name}, slot=${item.targetSlot}, error=${reason}`,
    );
    this.queue.shift();
    this.work.fm.removePlaceholders([item.targetSlot]);
    this.work.addLeftOut(item.targetSlot, {
      filename: item.file.name,
      reason: `Not sent to slot ${item.targetSlot}: ${reason}`,
    });
  }

  /**
   * After waiting behind another tool's job: the slots are read again, and a file whose slot
   * that job wrote goes to a free one (the page says which); none free stops the queue.
   */
  private async reaimAfterWait(holder: string): Promise<void> {
    const { fm } = this.work;
    await fm.reloadIfStale();
    const { files, product } = fm.getState();
    const { moved, stuck } = reaimQueue(this.queue, files, product, (s) => fm.isRomSlot(s));
    fm.putPlaceholders(this.queue.map((item) => item.targetSlot));
    if (moved.length > 0)
      this.work.deps.notify({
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

  /**
   * Uploads one file's bytes and shows its row; answers the row's record as read back. The write
   * states the sound the slot held at the drop: a slot that holds another sound since then (a
   * take recorded on the device) keeps it, and the file goes to a free slot instead, saying so.
   */
  private async uploadOne(item: QueuedUpload, bytes: ArrayBuffer): Promise<SlotOverride> {
    const { fm } = this.work;
    const { file } = item;
    const { soundsFolderId } = fm.getState();
    if (soundsFolderId == null)
      throw new Error('Sounds folder not discovered. Please reload files first.');
    if (fm.isRomSlot(item.targetSlot)) throw new Error(romSlotText(item.targetSlot));
    const name = item.checked?.mends?.name ?? file.name.replace(/\.[^.]*$/, '');
    // the file under the slot's device name; a new File of it would cost a blob copy per file
    const named = (slot: number) => ({
      name: `${padSlot(slot)}.pcm`,
      arrayBuffer: async () => bytes,
    });
    const send = (slot: number, held: QueuedUpload['held']) =>
      fm.ops().writeWav({
        slot,
        seen: held?.record ?? null,
        nodeId: held?.nodeId,
        file: named(slot),
        nameOverride: name,
        folder: soundsFolderId,
        label: held ? slotDisplayName(fm.heldRow(slot)) : undefined,
        since: LIST_READ_SINCE,
        ifChanged: 'ask',
        onProgress: (sent, total) => {
          const status = this.work.getState().upload;
          if (status)
            this.work.setUpload({
              ...status,
              percent: total > 0 ? Math.round((sent / total) * 100) : 0,
            });
        },
      });
    // what the drop replaces, named as the list showed it before the write follows the device
    const replaced = item.held ? slotDisplayName(fm.heldRow(item.targetSlot)) : '';
    let result = await send(item.targetSlot, item.held);
    // emptied on the device since the drop: the slot is free, and the file goes there
    if (result.status === 'changed' && result.current === null) {
      item.held = null;
      result = await send(item.targetSlot, null);
    }
    if (result.status === 'changed') {
      const from = item.targetSlot;
      const kept = result.kept;
      const { files, product } = fm.getState();
      const reserved = new Set(this.queue.map((q) => q.targetSlot));
      const to = freeSlotFor(from, files, product, (s) => fm.isRomSlot(s), reserved);
      if (to === null)
        throw new Error(
          `slot ${from} holds another sound since the list was read${kept ? ' (a copy of it is in the recycle bin)' : ''}, and no empty slot is left for "${file.name}", so nothing was written over it`,
        );
      fm.removePlaceholders([from]);
      this.work.deps.notify({
        color: 'yellow',
        title: 'Upload moved',
        message: uploadMovedText(from, to, file.name, kept),
        autoClose: 8000,
      });
      item.targetSlot = to;
      item.held = null;
      result = await send(to, null);
      if (result.status !== 'written')
        throw new Error(
          `slot ${to} was filled while "${file.name}" was on its way, so nothing was written over it`,
        );
    }
    if (result.status !== 'written') throw new Error('Upload failed');
    // a drop over a sound replaces it without a question: it says so, and where the sound is
    if (result.kept && item.held)
      this.work.deps.notify(replacedOnUploadNotice(file.name, item.targetSlot, replaced));
    const { metadata } = result;
    const sampleName = (typeof metadata?.name === 'string' && metadata.name) || name;
    fm.putRow({
      nodeId: result.nodeId,
      flags: 0,
      size: result.size,
      name: `${padSlot(item.targetSlot)}.pcm`,
      isDirectory: false,
      slot: item.targetSlot,
      metadata,
      sampleName,
      cachedAt: Date.now(),
    });
    return { slot: item.targetSlot, metadata, sampleName };
  }
}
