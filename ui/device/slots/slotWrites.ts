// The device's one conditional write of a sound slot: an upload into a slot, an overwrite, a
// rename or a delete states the record of the sound the caller saw there (none: an empty slot). Under the
// write gate the slot's current record is read first; when it differs, what the slot holds goes
// to the recycle bin and the caller is told the slot changed (to ask the user), or refused with a
// text that says so. A sound the write replaces or deletes goes to the bin before it goes. Once
// the write ends, however it ends, the sample store holds what the device holds and the slot's
// change is told to whoever follows the device.
import { errorKind, errorText, matchesDeviceChecksum, sessionLog } from '../../core';
import { readTngeMetadata } from '../../audio';
import {
  deleteSampleData,
  getSampleData,
  putSampleRows,
  sampleDataRow,
} from '../cache/sampleCache';
import type { ProgressCallback } from '../connection/ConnectedDevice';
import { isSampleSlot } from '../models/deviceModels';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { findSoundsFolder, readFolder } from '../connection/folderReads';
import { readVerifiedSound, type VerifiedSound } from '../connection/verifiedSoundRead';
import { prepareWavUpload, type WavSource } from '../connection/wavUpload';
import { writableMetadata } from '../metadata/metadataRules';
import { truncateName, type SampleMetadata } from '../metadata/sampleMetadata';
import type { AudioInfo } from '../protocol/builders';
import { DevicePutInitError } from '../protocol/deviceErrors';
import { addToRecycleBin, hasRecycleBinCopy } from './recycleBin';
import { tellSlotChange, type SlotContent } from './slotChanges';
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

/**
 * A write that failed once it had begun, with what the slot was read back to hold afterwards:
 * "unchanged" (as before), "written" or "deleted" (the write took effect before the failure), or
 * "unknown" (the device could not be read back: it may hold either). Its text is the failure's,
 * and its kind too, so a lost connection is still told as one.
 */
export class SlotWriteError extends Error {
  override name = 'SlotWriteError';
  readonly kind: ReturnType<typeof errorKind>;
  constructor(
    readonly slot: number,
    readonly action: 'upload' | 'delete',
    readonly outcome: 'unchanged' | 'written' | 'deleted' | 'unknown',
    override readonly cause: unknown,
  ) {
    super(errorText(cause, action === 'delete' ? 'Delete failed' : 'Upload failed'));
    this.kind = errorKind(cause);
  }
}

export function isSlotChangedError(error: unknown): error is SlotChangedError {
  return error instanceof Error && error.name === 'SlotChangedError';
}

export function isSlotWriteError(error: unknown): error is SlotWriteError {
  return error instanceof Error && error.name === 'SlotWriteError';
}

/** The slot's content as read now: its record (metadata), or none for an empty slot. */
interface Current {
  metadata: SampleMetadata;
  record: SlotRecord;
}

const soundsFolders = new WeakMap<DeviceConnectionLink, number>();

/** The node id of the device's "sounds" folder, read once per connection. */
export async function soundsFolderOf(link: DeviceConnectionLink): Promise<number> {
  const known = soundsFolders.get(link);
  if (known !== undefined) return known;
  const found = await findSoundsFolder(link);
  if (found === null) throw new Error('Could not find sounds folder on device');
  soundsFolders.set(link, found);
  return found;
}

/** The device's serial, whose sample store and bin this link's writes keep. */
function serialOf(link: DeviceConnectionLink): string | null {
  return link.cachesSamples ? (link.getConnectedDevice()?.serial ?? null) : null;
}

/**
 * What a slot holds now: its record, or none when the device has no sound there. The listed size
 * is read too when `withSize` (a caller that saw no checksum has only the size to compare).
 */
export async function readSlotRecord(
  link: DeviceConnectionLink,
  nodeId: number,
  options: { withSize?: boolean; folder?: number } = {},
): Promise<Current | null> {
  const metadata = await link.getFileMetadata(nodeId);
  if (!metadata) return null;
  let size: number | null = null;
  if (options.withSize) {
    const folder = options.folder ?? (await soundsFolderOf(link));
    size = (await readFolder(link, folder)).find((e) => e.nodeId === nodeId)?.size ?? null;
  }
  return { metadata, record: slotRecordOf(metadata, size) };
}

const soundContent = (
  nodeId: number,
  metadata: SampleMetadata | null,
  size: number | null,
): SlotContent => ({ kind: 'sound', nodeId, size, metadata });

const EMPTY: SlotContent = { kind: 'empty' };

interface Keeping {
  link: DeviceConnectionLink;
  serial: string | null;
  target: SlotWriteTarget;
  nodeId: number;
  current: Current;
  /** The sound is the one the caller saw (its label and listed size then apply). */
  asSeen: boolean;
}

/**
 * Keeps the slot's current sound in the recycle bin: its bytes checked against the device's
 * checksum (the store's copy when it matches, else a download), once per sound. Answers the
 * size of the sound kept, or null when there is nothing to keep it for (a simulated device, no
 * serial).
 */
async function keepInBin(k: Keeping): Promise<VerifiedSound | null> {
  const { link, serial, target, nodeId, current } = k;
  if (!serial) return null;
  const slot = target.slot;
  const copy = (k.asSeen ? target.have : undefined) ?? (await getSampleData(serial, slot))?.data;
  const sound = await readVerifiedSound(
    {
      readMetadata: () => link.getFileMetadata(nodeId),
      download: async () => (await link.downloadFile(nodeId)).data,
    },
    {
      slot,
      known: current.metadata,
      kept: copy ? async () => copy : undefined,
      outcome: 'Nothing was changed.',
      logTag: 'SlotWrites',
    },
  );
  const listed = k.asSeen ? target.seen?.size : null;
  // bytes the device's checksum vouches for are whole; others must be as long as listed
  if (sound.crc === null && listed != null && sound.data.length !== listed)
    throw new Error(`the copy has ${sound.data.length} of ${listed} bytes`);
  if (sound.crc !== null && (await hasRecycleBinCopy(serial, slot, sound.crc, sound.data.length)))
    return sound;
  const own = typeof sound.metadata?.name === 'string' ? sound.metadata.name : '';
  const name = (k.asSeen && target.label) || own || `slot ${slot}`;
  await addToRecycleBin(serial, slot, nodeId, name, sound.data, sound.metadata);
  return sound;
}

type Prepared =
  | { go: true; before: SlotContent; kept: boolean; current: Current | null }
  | { go: false; result: Extract<SlotWriteResult, { status: 'changed' }> };

/** Reads the slot, compares it with what the caller saw, and keeps what the write replaces. */
async function prepare(
  link: DeviceConnectionLink,
  target: SlotWriteTarget,
  action: SlotWriteAction,
): Promise<Prepared & { nodeId: number }> {
  const serial = serialOf(link);
  const nodeId = target.nodeId ?? target.slot;
  const withSize = target.seen !== null && target.seen.crc === null;
  const current = await readSlotRecord(link, nodeId, { withSize, folder: target.folder });
  const now = current?.record ?? null;
  if (!sameSound(target.seen, now)) {
    let found: VerifiedSound | null = null;
    if (current) {
      found = await keepInBin({ link, serial, target, nodeId, current, asSeen: false }).catch(
        (error: unknown) => {
          sessionLog(
            'error',
            `[SlotWrites] Slot ${target.slot} changed and its sound could not be kept: ${errorText(error)}`,
          );
          return null;
        },
      );
    }
    const kept = found !== null;
    const keptSize = found?.data.length ?? null;
    // the store holds the take just read (it was filed under the one before), else nothing
    if (found) await storeSound(serial, target.slot, nodeId, found.data, found.metadata);
    else await forget(serial, target.slot);
    sessionLog(
      'warn',
      `[SlotWrites] Slot ${target.slot} changed since the caller saw it; nothing was ${action}`,
    );
    const currentMetadata = current?.metadata ?? null;
    const record = now && { crc: now.crc, size: keptSize ?? now.size };
    // whoever follows the device learns what the slot holds now, though nothing was written
    const there = current ? soundContent(nodeId, current.metadata, record?.size ?? null) : EMPTY;
    tellSlotChange({ serial, slot: target.slot, before: there, after: there, found: true });
    if (target.ifChanged !== 'ask')
      throw new SlotChangedError(
        target.slot,
        record,
        currentMetadata,
        kept,
        slotChangedText({
          slot: target.slot,
          action,
          since: target.since,
          kept,
          current: currentMetadata,
        }),
      );
    return {
      go: false,
      nodeId,
      result: { status: 'changed', slot: target.slot, current: record, currentMetadata, kept },
    };
  }
  let kept = false;
  if (current && target.keep !== false) {
    try {
      kept = (await keepInBin({ link, serial, target, nodeId, current, asSeen: true })) !== null;
    } catch (error) {
      throw new SlotKeepError(
        target.slot,
        errorText(error, 'unknown error'),
        slotKeepFailedText(target.slot, action, error),
      );
    }
  }
  const before = current
    ? soundContent(nodeId, current.metadata, current.record.size ?? target.seen?.size ?? null)
    : EMPTY;
  return { go: true, nodeId, before, kept, current };
}

/**
 * What a write that failed left in the slot, read back when the device still answers: a lost
 * connection leaves it unknown (reading again would only wait for the same silence).
 */
async function readBackAfterFailure(
  link: DeviceConnectionLink,
  nodeId: number,
  error: unknown,
): Promise<Current | null | 'unknown'> {
  if (errorKind(error) === 'device-gone') return 'unknown';
  try {
    return await readSlotRecord(link, nodeId);
  } catch {
    return 'unknown';
  }
}

async function storeSound(
  serial: string | null,
  slot: number,
  nodeId: number,
  bytes: Uint8Array,
  metadata: SampleMetadata | null,
): Promise<boolean> {
  if (!serial) return false;
  const crc = slotRecordOf(metadata).crc;
  // only bytes the device's record vouches for (or a record without a checksum) are stored
  if (!metadata || (crc !== null && !matchesDeviceChecksum(bytes, crc))) {
    await deleteSampleData(serial, slot);
    return false;
  }
  try {
    await putSampleRows([sampleDataRow(serial, slot, nodeId, bytes, metadata, crc)]);
    return true;
  } catch {
    await deleteSampleData(serial, slot);
    return false;
  }
}

async function forget(serial: string | null, slot: number): Promise<void> {
  if (serial) await deleteSampleData(serial, slot);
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
  const prepared = await prepare(link, { ...upload, folder }, 'overwritten');
  if (!prepared.go) return prepared.result;
  const { before, nodeId: fileId } = prepared;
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
    );
  } catch (error) {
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
  const prepared = await prepare(link, target, 'deleted');
  if (!prepared.go) return prepared.result;
  const { before, nodeId } = prepared;
  try {
    await link.deleteFile(nodeId);
  } catch (error) {
    return failedWrite({ link, serial, slot, nodeId, before, action: 'delete' }, error, {
      empty: 'deleted',
      sound: async () => ({ after: before, outcome: 'unchanged' }),
    });
  }
  await forget(serial, slot);
  tellSlotChange({ serial, slot, before, after: { kind: 'empty' } });
  return { status: 'deleted', slot, kept: prepared.kept };
}

export interface SoundRename extends SlotWriteTarget {
  /** The sound's new name (cut to what the device keeps). */
  name: string;
}

export interface SoundSettingsWrite extends SlotWriteTarget {
  /** The keys to write; every other key the device reports for the sound now is kept. */
  settings: SampleMetadata;
}

export interface SlotRenameResult {
  status: 'renamed';
  slot: number;
  nodeId: number;
  /** The record the device gives the slot now, read back after the write. */
  metadata: SampleMetadata | null;
}

export interface SlotSettingsResult extends Omit<SlotRenameResult, 'status'> {
  status: 'written';
}

/**
 * Renames a slot's sound, on the condition that it is the one the caller saw: a slot that holds
 * another sound now is refused with a text that says so, and nothing is written. The new name
 * goes with every key the device reports for the sound now, so its settings stay as they are.
 */
export async function renameSlotSound(
  link: DeviceConnectionLink,
  rename: SoundRename,
): Promise<SlotRenameResult> {
  const name = truncateName(rename.name.trim());
  if (name === '') throw new Error(`Slot ${rename.slot} needs a name that is not empty.`);
  const written = await writeRecord(link, rename, { name }, 'renamed');
  return { ...written, status: 'renamed' };
}

/**
 * Writes settings of a slot's sound without sending its bytes, on the same condition as a
 * rename: the slot must hold the sound the caller saw, else nothing is written and the caller
 * gets `SlotChangedError`. Keys the caller does not name keep what the device reports now.
 */
export async function writeSlotSettings(
  link: DeviceConnectionLink,
  write: SoundSettingsWrite,
): Promise<SlotSettingsResult> {
  const written = await writeRecord(link, write, write.settings, 'written');
  return { ...written, status: 'written' };
}

async function writeRecord(
  link: DeviceConnectionLink,
  target: SlotWriteTarget,
  keys: SampleMetadata,
  action: 'renamed' | 'written',
): Promise<Omit<SlotRenameResult, 'status'>> {
  const { slot } = target;
  const serial = serialOf(link);
  const nothing = `Slot ${slot} holds nothing to ${action === 'renamed' ? 'rename' : 'write settings for'}.`;
  if (target.seen === null) throw new Error(nothing);
  const prepared = await prepare(link, { ...target, ifChanged: 'refuse', keep: false }, action);
  if (!prepared.go || !prepared.current) throw new Error(nothing);
  const { before, nodeId, current } = prepared;
  const metadata = { ...writableMetadata(current.metadata), ...keys };
  const follow = async (back: Current) => {
    const stored = serial ? await getSampleData(serial, slot) : null;
    if (stored && stored.nodeId === nodeId)
      await storeSound(serial, slot, nodeId, stored.data, back.metadata);
    const size = before.kind === 'sound' ? before.size : null;
    tellSlotChange({ serial, slot, before, after: soundContent(nodeId, back.metadata, size) });
  };
  try {
    await link.setFileMetadata(nodeId, metadata);
  } catch (error) {
    // the bytes stay as they were; what the record says now is read back where it can be
    const back = await readBackAfterFailure(link, nodeId, error);
    if (back !== 'unknown' && back !== null && sameSound(current.record, back.record))
      await follow(back);
    throw error;
  }
  const back = await readSlotRecord(link, nodeId).catch(() => null);
  if (back) await follow(back);
  return { slot, nodeId, metadata: back?.metadata ?? { ...current.metadata, ...keys } };
}
