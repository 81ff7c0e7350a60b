// The device service's writes of a slot sound's record without its bytes: a rename and a
// settings write. Each states the sound its caller saw and is refused, nothing written, when the
// slot holds another one. Its record is read right before the write, whose every key it keeps;
// the one request between that read and the write cannot be guarded, so the record is read back
// after it and a take recorded over the slot just before the write is told.
import { errorText, sessionLog } from '../../core';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { isWriteWithdrawn } from '../connection/transferOps';
import { getSampleData } from '../cache/sampleCache';
import { writableMetadata } from '../metadata/metadataRules';
import { truncateName, type SampleMetadata } from '../metadata/sampleMetadata';
import { tellSlotChange } from './slotChanges';
import {
  readBackAfterFailure,
  readSlotRecord,
  serialOf,
  soundContent,
  storeSound,
  type Current,
} from './slotReads';
import { slotRecordOf } from './slotRecord';
import { foundChanged, prepareSlotWrite, SlotWriteError, type SlotWriteTarget } from './slotWrites';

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
  /**
   * The record read back holds another sound than the one read just before the write: a take
   * recorded over the slot on the device in between, which now carries what was written.
   */
  recordedOver: boolean;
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

/** Whether a record holds every key a write sent, as sent. */
const holdsKeys = (metadata: SampleMetadata, keys: SampleMetadata) =>
  Object.entries(keys).every(
    ([key, value]) => JSON.stringify(metadata[key]) === JSON.stringify(value),
  );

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
  const prepared = await prepareSlotWrite(
    link,
    { ...target, ifChanged: 'refuse', keep: false },
    action,
  );
  if (!prepared.go || !prepared.current) throw new Error(nothing);
  const { before, nodeId, current } = prepared;
  const metadata = { ...writableMetadata(current.metadata), ...keys };
  const follow = async (back: Current, recordedOver: boolean) => {
    const stored = serial ? await getSampleData(serial, slot) : null;
    // the store keeps bytes only under the record that vouches for them
    if (stored && stored.nodeId === nodeId)
      await storeSound(serial, slot, nodeId, stored.data, back.metadata);
    const size = before.kind === 'sound' && !recordedOver ? before.size : null;
    tellSlotChange({ serial, slot, before, after: soundContent(nodeId, back.metadata, size) });
  };
  const recordedOverBy = (back: Current) =>
    current.record.crc !== null && back.record.crc !== current.record.crc;
  const recordOf = (now: SampleMetadata) => ({ ...writableMetadata(now), ...keys });
  try {
    await link.setFileMetadata(nodeId, metadata, {
      // the record read once the session is open is the one the write keeps every key of
      basedOn: (now) =>
        now !== null && slotRecordOf(now).crc === current.record.crc ? recordOf(now) : null,
    });
  } catch (error) {
    if (isWriteWithdrawn(error)) {
      const now = error.current && { metadata: error.current, record: slotRecordOf(error.current) };
      const refusing = { ...target, ifChanged: 'refuse' as const };
      await foundChanged({ link, serial, target: refusing, nodeId, action }, now);
      throw error; // not reached: a refusing write that found a change throws its own
    }
    // the bytes stay as they were; what the record says now is read back where it can be
    const back = await readBackAfterFailure(link, nodeId, error);
    if (back === 'unknown' || back === null) {
      if (back === 'unknown') tellSlotChange({ serial, slot, before, after: { kind: 'unknown' } });
      throw new SlotWriteError(
        slot,
        action === 'renamed' ? 'rename' : 'settings',
        'unknown',
        error,
      );
    }
    await follow(back, recordedOverBy(back));
    throw new SlotWriteError(
      slot,
      action === 'renamed' ? 'rename' : 'settings',
      holdsKeys(back.metadata, keys) ? 'written' : 'unchanged',
      error,
    );
  }
  const back = await readSlotRecord(link, nodeId).catch((error: unknown) => {
    sessionLog('warn', `[SlotWrites] Slot ${slot} could not be read back: ${errorText(error)}`);
    return null;
  });
  const recordedOver = back !== null && recordedOverBy(back);
  if (recordedOver)
    sessionLog(
      'warn',
      `[SlotWrites] Slot ${slot} was recorded over on the device just before its record was ${action}`,
    );
  if (back) await follow(back, recordedOver);
  return {
    slot,
    nodeId,
    metadata: back?.metadata ?? { ...current.metadata, ...keys },
    recordedOver,
  };
}
