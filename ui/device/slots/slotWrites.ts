// The device's one conditional write of a sound slot: an upload into a slot, an overwrite or a
// delete states the record of the sound the caller saw there (none: an empty slot). Under the
// write gate the slot's record is read; when it differs, what the slot holds goes to the
// recycle bin and the caller is told the slot changed (to ask the user), or refused with a text
// that says so. A sound the write replaces or deletes goes to the bin before it goes, and the
// record is read again right before the request that replaces or deletes it (an upload's
// closing chunk, a delete). Once the write ends, however it ends, the sample store holds what
// the device holds and the slot's change is told to whoever follows the device.
import { errorKind, errorText, matchesDeviceChecksum, sessionLog } from '../../core';
import { readTngeMetadata } from '../../audio';
import type { ProgressCallback } from '../connection/ConnectedDevice';
import { isSampleSlot } from '../models/deviceModels';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { isWriteWithdrawn } from '../connection/transferOps';
import type { VerifiedSound } from '../connection/verifiedSoundRead';
import { prepareWavUpload, type WavSource } from '../connection/wavUpload';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { AudioInfo } from '../protocol/builders';
import { DevicePutInitError } from '../protocol/deviceErrors';
import { tellSlotChange, type SlotContent } from './slotChanges';
import { fileInBin, readSlotCopy, type BinnedCopy } from './slotKeeping';
import { updateRecycleBinMetadata } from './recycleBin';
import {
  EMPTY,
  forget,
  readBackAfterFailure,
  readSlotRecord,
  serialOf,
  soundContent,
  soundsFolderOf,
  storeSound,
  type Current,
} from './slotReads';
import { sameSound, slotRecordOf, type SlotRecord } from './slotRecord';
import { slotChangedText, slotKeepFailedText, type SlotWriteAction } from './slotWriteTexts';

export interface SlotWriteTarget {
  slot: number;
  /** The record of the sound the caller saw in the slot; null: the caller saw it empty. */
  seen: SlotRecord | null;
  /** The node id the caller saw the sound under (default: the slot, as the device files sounds). */
  nodeId?: number;
  /**
   * When the slot no longer holds what the caller saw: answer `changed` for the caller to ask
   * ("ask"), or throw `SlotChangedError` ("refuse", the default). Either way nothing is written
   * and what the slot holds now is kept in the recycle bin.
   */
  ifChanged?: 'ask' | 'refuse';
  /** Keep the sound the write replaces or deletes in the recycle bin first (default true). */
  keep?: boolean;
  /** How the caller shows the sound it saw, for its bin copy (default: its record's name). */
  label?: string;
  /** The device's sounds folder; read from the device when not given. */
  folder?: number;
  /** How the refusal of a changed slot says where the caller saw it ("since the list was read"). */
  since?: string;
  /**
   * The bytes the caller already read of the sound it saw: its bin copy takes them (when they
   * match the device's checksum) instead of reading them again.
   */
  have?: Uint8Array;
}

export interface SoundUpload extends SlotWriteTarget {
  /** The sound's bytes as the device keeps them (its raw PCM). */
  bytes: Uint8Array;
  /** The upload's file name; the metadata's "name" names the sound. */
  name: string;
  metadata: SampleMetadata | null;
  /** For the opening request; by default taken from the metadata. */
  audioInfo?: AudioInfo | null;
  onProgress?: ProgressCallback;
}

export interface WavUpload extends SlotWriteTarget {
  file: WavSource;
  /** The sound's name; by default made from the file's. */
  nameOverride?: string;
  onProgress?: ProgressCallback;
}

export type SlotWriteResult =
  | {
      status: 'written';
      slot: number;
      nodeId: number;
      /** The record the device gives the slot now, read back after the write. */
      metadata: SampleMetadata | null;
      /** The bytes the device got (for a WAV, its 16-bit PCM). */
      size: number;
      /** A copy of the sound written over went to the recycle bin. */
      kept: boolean;
    }
  | { status: 'deleted'; slot: number; kept: boolean }
  | {
      status: 'changed';
      slot: number;
      /** What the slot holds now (null: it is empty). */
      current: SlotRecord | null;
      /** Its record, when it holds a sound. */
      currentMetadata: SampleMetadata | null;
      /** A copy of what it holds now went to the recycle bin. */
      kept: boolean;
    };

/** A write refused because the slot no longer holds the sound the caller saw. */
export class SlotChangedError extends Error {
  override name = 'SlotChangedError';
  constructor(
    readonly slot: number,
    readonly current: SlotRecord | null,
    readonly currentMetadata: SampleMetadata | null,
    readonly kept: boolean,
    message: string,
  ) {
    super(message);
  }
}

/** A write refused before it began: the sound it would replace could not be kept in the bin. */
export class SlotKeepError extends Error {
  override name = 'SlotKeepError';
  constructor(
    readonly slot: number,
    /** Why the copy could not be kept. */
    readonly reason: string,
    message: string,
  ) {
    super(message);
  }
}

const FAILED_TEXT = {
  upload: 'Upload failed',
  delete: 'Delete failed',
  rename: 'Rename failed',
  settings: 'Settings write failed',
} as const;

/**
 * A write that failed once it had begun, with what the slot was read back to hold afterwards:
 * "unchanged" (as before), "written" or "deleted" (the write took effect before the failure; a
 * rename's or settings write's record holds what it sent), or "unknown" (the device could not be
 * read back: it may hold either). Its text is the failure's, and its kind too, so a lost
 * connection is still told as one.
 */
export class SlotWriteError extends Error {
  override name = 'SlotWriteError';
  readonly kind: ReturnType<typeof errorKind>;
  constructor(
    readonly slot: number,
    readonly action: keyof typeof FAILED_TEXT,
    readonly outcome: 'unchanged' | 'written' | 'deleted' | 'unknown',
    override readonly cause: unknown,
  ) {
    super(errorText(cause, FAILED_TEXT[action]));
    this.kind = errorKind(cause);
  }
}

export function isSlotChangedError(error: unknown): error is SlotChangedError {
  return error instanceof Error && error.name === 'SlotChangedError';
}

export function isSlotWriteError(error: unknown): error is SlotWriteError {
  return error instanceof Error && error.name === 'SlotWriteError';
}

export interface WriteAt {
  link: DeviceConnectionLink;
  serial: string | null;
  target: SlotWriteTarget;
  nodeId: number;
  action: SlotWriteAction;
}

/**
 * Ends a write that found the slot holding another sound than its caller saw (or none): nothing
 * is written, what the slot holds goes to the recycle bin and the store, the followers are told,
 * and the caller gets `changed` to ask or a `SlotChangedError`. `copy`, when given, is that
 * sound already read whole (its record the last one read).
 */
export async function foundChanged(
  at: WriteAt,
  now: Current | null,
  copy: VerifiedSound | null = null,
): Promise<Extract<SlotWriteResult, { status: 'changed' }>> {
  const { link, serial, target, nodeId, action } = at;
  const { slot } = target;
  let found = copy;
  const whyNot = (error: unknown) => {
    sessionLog(
      'error',
      `[SlotWrites] Slot ${slot} changed and its sound could not be kept: ${errorText(error)}`,
    );
    return null;
  };
  if (now && !found && serial)
    found = await readSlotCopy({ link, serial, slot, nodeId, known: now.metadata }).catch(whyNot);
  // what the copy was checked against is the latest word on what the slot holds
  const metadata = found ? found.metadata : (now?.metadata ?? null);
  if (found && serial)
    found = await fileInBin({ serial, slot, nodeId }, found, found.metadata)
      .then(() => found)
      .catch(whyNot);
  const kept = found !== null;
  // the store holds the take just read (it was filed under the one before), else nothing
  if (found) await storeSound(serial, slot, nodeId, found.data, found.metadata);
  else await forget(serial, slot);
  sessionLog(
    'warn',
    `[SlotWrites] Slot ${slot} changed since the caller saw it; nothing was ${action}`,
  );
  const held = metadata !== null || now !== null;
  const record: SlotRecord | null = held
    ? {
        crc: found ? found.crc : (now?.record.crc ?? null),
        size: found ? found.data.length : (now?.record.size ?? null),
      }
    : null;
  // whoever follows the device learns what the slot holds now, though nothing was written
  const there = held ? soundContent(nodeId, metadata, record?.size ?? null) : EMPTY;
  tellSlotChange({ serial, slot, before: there, after: there, found: true });
  if (target.ifChanged !== 'ask')
    throw new SlotChangedError(
      slot,
      record,
      metadata,
      kept,
      slotChangedText({ slot, action, since: target.since, kept, current: metadata }),
    );
  return { status: 'changed', slot, current: record, currentMetadata: metadata, kept };
}

export type Prepared =
  | {
      go: true;
      before: SlotContent;
      kept: boolean;
      current: Current | null;
      /** The bin's copy of the sound the write replaces, and the record it was filed with. */
      binned: BinnedCopy | null;
    }
  | { go: false; result: Extract<SlotWriteResult, { status: 'changed' }> };

/**
 * Reads the slot and compares it with what the caller saw, then keeps what the write replaces in
 * the bin; a take recorded on the device while that copy was read stops the write like one
 * recorded before it. The write itself reads the record once more, in the same sequence of
 * requests as the one that deletes or replaces the sound (`stillHolds`).
 */
export async function prepareSlotWrite(
  link: DeviceConnectionLink,
  target: SlotWriteTarget,
  action: SlotWriteAction,
): Promise<Prepared & { nodeId: number }> {
  const serial = serialOf(link);
  const nodeId = target.nodeId ?? target.slot;
  const at: WriteAt = { link, serial, target, nodeId, action };
  const withSize = target.seen !== null && target.seen.crc === null;
  const first = await readSlotRecord(link, nodeId, { withSize, folder: target.folder });
  if (!sameSound(target.seen, first?.record ?? null))
    return { go: false, nodeId, result: await foundChanged(at, first) };
  const before: SlotContent = first
    ? soundContent(nodeId, first.metadata, first.record.size ?? target.seen?.size ?? null)
    : EMPTY;
  if (!first || target.keep === false || !serial)
    return { go: true, nodeId, before, kept: false, current: first, binned: null };
  const refused = (error: unknown) =>
    new SlotKeepError(
      target.slot,
      errorText(error, 'unknown error'),
      slotKeepFailedText(target.slot, action, error),
    );
  let copy: VerifiedSound;
  try {
    copy = await readSlotCopy({
      link,
      serial,
      slot: target.slot,
      nodeId,
      known: first.metadata,
      have: target.have,
      listed: target.seen?.size,
    });
  } catch (error) {
    throw refused(error);
  }
  // the copy read the record again and found another sound: recorded while it was read
  if (copy.crc !== first.record.crc)
    return { go: false, nodeId, result: await foundChanged(at, null, copy) };
  const metadata = copy.metadata ?? first.metadata;
  let binned: BinnedCopy;
  try {
    binned = await fileInBin({ serial, slot: target.slot, nodeId }, copy, metadata, target.label);
  } catch (error) {
    throw refused(error);
  }
  return { go: true, nodeId, before, kept: true, current: first, binned };
}

/**
 * The check a write makes of the record read right before its destructive request: the slot
 * still holds the sound the write went ahead on (or, for an upload, nothing at all, which
 * loses nothing). The record it read is kept, for the bin copy's settings afterwards.
 */
function finalCheck(expected: SlotRecord | null, emptyLosesNothing: boolean) {
  const check = {
    read: undefined as SampleMetadata | null | undefined,
    holds: (now: SampleMetadata | null): boolean => {
      check.read = now;
      if (now === null) return emptyLosesNothing;
      return expected !== null && slotRecordOf(now).crc === expected.crc;
    },
  };
  return check;
}

/** The bin copy takes the settings the device gave the sound last, read just before the write. */
async function settleBinCopy(
  prepared: { binned: BinnedCopy | null },
  read: SampleMetadata | null | undefined,
) {
  const { binned } = prepared;
  if (!binned || !read || JSON.stringify(read) === JSON.stringify(binned.metadata)) return;
  await updateRecycleBinMetadata(binned.key, read).catch((error: unknown) =>
    sessionLog(
      'warn',
      `[SlotWrites] The bin copy's settings could not be brought up to date: ${errorText(error)}`,
    ),
  );
}

type Outcome = SlotWriteError['outcome'];

/**
 * Ends a write that failed once it had begun: reads the slot back where the device still
 * answers, keeps the store in line, tells the followers what the slot holds and throws the
 * `SlotWriteError` that says so. `judge` tells, for this kind of write, what an empty slot or a
 * sound read back means.
 */
async function failedWrite(
  at: {
    link: DeviceConnectionLink;
    serial: string | null;
    slot: number;
    nodeId: number;
    before: SlotContent;
    action: SlotWriteError['action'];
  },
  error: unknown,
  judge: {
    empty: Outcome;
    sound: (back: Current) => Promise<{ after: SlotContent; outcome: Outcome }>;
  },
): Promise<never> {
  const { serial, slot, before } = at;
  const back = await readBackAfterFailure(at.link, at.nodeId, error);
  let after: SlotContent;
  let outcome: Outcome;
  if (back === 'unknown' || back === null) {
    after = back === null ? EMPTY : { kind: 'unknown' };
    outcome = back === null ? judge.empty : 'unknown';
    await forget(serial, slot);
  } else ({ after, outcome } = await judge.sound(back));
  tellSlotChange({ serial, slot, before, after });
  throw new SlotWriteError(slot, at.action, outcome, error);
}

/** Writes a sound into a slot, on the condition that the slot holds what the caller saw. */
export async function writeSlotSound(
  link: DeviceConnectionLink,
  upload: SoundUpload,
): Promise<SlotWriteResult> {
  const { slot } = upload;
  const serial = serialOf(link);
  const folder = upload.folder ?? (await soundsFolderOf(link));
  const prepared = await prepareSlotWrite(link, { ...upload, folder }, 'overwritten');
  if (!prepared.go) return prepared.result;
  const { before, nodeId: fileId } = prepared;
  const check = finalCheck(prepared.current?.record ?? null, true);
  let assigned: number;
  try {
    assigned = await link.uploadRawFile(
      upload.bytes,
      upload.name,
      folder,
      fileId,
      upload.onProgress,
      false,
      upload.metadata,
      // an emptied slot loses nothing; a sound other than the one the write went ahead on
      // was recorded there during the transfer, and keeps the slot
      { closeIf: check.holds },
    );
  } catch (error) {
    if (isWriteWithdrawn(error)) {
      const now = error.current && { metadata: error.current, record: slotRecordOf(error.current) };
      return foundChanged(
        { link, serial, target: { ...upload, folder }, nodeId: fileId, action: 'overwritten' },
        now,
      );
    }
    // refused at its start or before a byte left: the device kept the slot as it was
    if (error instanceof DevicePutInitError) throw error;
    return failedWrite({ link, serial, slot, nodeId: fileId, before, action: 'upload' }, error, {
      empty: before.kind === 'empty' ? 'unchanged' : 'unknown',
      sound: async (back) => {
        if (sameSound(prepared.current?.record ?? null, back.record))
          return { after: before, outcome: 'unchanged' };
        if (back.record.crc !== null && matchesDeviceChecksum(upload.bytes, back.record.crc)) {
          const stored = await storeSound(serial, slot, fileId, upload.bytes, back.metadata);
          const size = stored ? upload.bytes.length : null;
          return { after: soundContent(fileId, back.metadata, size), outcome: 'written' };
        }
        await forget(serial, slot);
        return { after: soundContent(fileId, back.metadata, null), outcome: 'unknown' };
      },
    });
  }
  await settleBinCopy(prepared, check.read);
  if (!link.cachesSamples) {
    // a simulated device keeps what it is given under ids of its own: nothing to read back
    tellSlotChange({
      serial,
      slot,
      before,
      after: soundContent(assigned, upload.metadata, upload.bytes.length),
    });
    return {
      status: 'written',
      slot,
      nodeId: assigned,
      metadata: upload.metadata,
      size: upload.bytes.length,
      kept: prepared.kept,
    };
  }
  if (assigned !== fileId) {
    // the device filed the sound elsewhere: neither slot's stored copy can be vouched for
    sessionLog('warn', `[SlotWrites] Slot ${slot}: the device filed the upload as ${assigned}`);
    await forget(serial, slot);
    tellSlotChange({ serial, slot, before, after: { kind: 'unknown' } });
    if (isSampleSlot(assigned)) {
      await forget(serial, assigned);
      tellSlotChange({
        serial,
        slot: assigned,
        before: { kind: 'unknown' },
        after: { kind: 'unknown' },
      });
    }
    return {
      status: 'written',
      slot,
      nodeId: assigned,
      metadata: null,
      size: upload.bytes.length,
      kept: prepared.kept,
    };
  }
  const read = await readSlotRecord(link, assigned).then(
    (record) => ({ record }),
    () => null,
  );
  const back = read?.record;
  const crc = back ? back.record.crc : null;
  if (back === null || (crc !== null && !matchesDeviceChecksum(upload.bytes, crc))) {
    // every chunk was answered, yet the device holds other bytes there (or none)
    const unchanged = sameSound(prepared.current?.record ?? null, back?.record ?? null);
    if (!unchanged) await forget(serial, slot);
    const after: SlotContent = unchanged
      ? before
      : back
        ? soundContent(assigned, back.metadata, null)
        : { kind: 'empty' };
    tellSlotChange({ serial, slot, before, after });
    throw new SlotWriteError(
      slot,
      'upload',
      unchanged ? 'unchanged' : 'unknown',
      new Error(
        `Slot ${slot} does not hold the upload the device took${unchanged ? ': it still holds what it held before' : ''}. Try the upload again.`,
      ),
    );
  }
  const metadata = back?.metadata ?? null;
  await storeSound(serial, slot, assigned, upload.bytes, metadata);
  tellSlotChange({
    serial,
    slot,
    before,
    after:
      back === undefined
        ? { kind: 'unknown' }
        : soundContent(assigned, metadata, upload.bytes.length),
  });
  return {
    status: 'written',
    slot,
    nodeId: assigned,
    metadata,
    size: upload.bytes.length,
    kept: prepared.kept,
  };
}

/** Writes a PCM WAV file into a slot as 16-bit PCM, on the same condition. */
export async function writeSlotWav(
  link: DeviceConnectionLink,
  upload: WavUpload,
): Promise<SlotWriteResult> {
  const prepared = await prepareWavUpload(
    upload.file,
    upload.nameOverride,
    (bytes) => readTngeMetadata(bytes) as Promise<SampleMetadata | null>,
  );
  return writeSlotSound(link, {
    ...upload,
    bytes: prepared.pcm,
    name: prepared.name,
    metadata: prepared.metadata,
    audioInfo: { channels: prepared.channels, samplerate: prepared.samplerate },
  });
}

/** Deletes a slot's sound, on the condition that it is the one the caller saw. */
export async function deleteSlotSound(
  link: DeviceConnectionLink,
  target: SlotWriteTarget,
): Promise<SlotWriteResult> {
  const { slot } = target;
  const serial = serialOf(link);
  if (target.seen === null) throw new Error(`Slot ${slot} holds nothing to delete.`);
  const prepared = await prepareSlotWrite(link, target, 'deleted');
  if (!prepared.go) return prepared.result;
  const { before, nodeId } = prepared;
  const check = finalCheck(prepared.current?.record ?? null, false);
  try {
    await link.deleteFile(nodeId, { deleteIf: check.holds });
  } catch (error) {
    if (isWriteWithdrawn(error)) {
      const now = error.current && { metadata: error.current, record: slotRecordOf(error.current) };
      return foundChanged({ link, serial, target, nodeId, action: 'deleted' }, now);
    }
    return failedWrite({ link, serial, slot, nodeId, before, action: 'delete' }, error, {
      empty: 'deleted',
      sound: async () => ({ after: before, outcome: 'unchanged' }),
    });
  }
  await forget(serial, slot);
  await settleBinCopy(prepared, check.read);
  tellSlotChange({ serial, slot, before, after: { kind: 'empty' } });
  return { status: 'deleted', slot, kept: prepared.kept };
}
