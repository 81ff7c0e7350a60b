// Proves uploads against the device's own listing after the fact: a device may store an
// upload in another slot than it said, or drop it; the listing (sizes, shortened names)
// is the only truth before any project is written that points at those slots.
import { slotFromFileName, type DeviceFileEntry } from '../../device';

export interface UploadedSampleRecord {
  /** The caller's key for the sample (a backup slot, or the slot a project references). */
  id: number;
  /** The slot the device reported. */
  slot: number;
  /** The slot that was asked for. */
  requested: number;
  name: string;
  /** PCM bytes; negative when unknown. */
  size: number;
  overwrite: boolean;
  digest?: number;
}

export interface UploadVerification {
  confirmed: UploadedSampleRecord[];
  moved: Map<number, number>;
  needsProof: Array<{ record: UploadedSampleRecord; slot: number }>;
  missing: Array<{
    record: UploadedSampleRecord;
    reason: 'ambiguous' | 'absent';
    matches: number;
  }>;
}

interface ListedSound {
  slot: number;
  size: number;
  name: string | null;
}

/** The sound's name in a listed file name: between the slot number and the extension. */
export function listedSoundName(fileName: string): string | null {
  const match = /^\d{1,3}\s+(.+?)(?:\.[^.\s]+)?$/.exec(fileName);
  const name = match?.[1].trim().toLowerCase() ?? '';
  return name === '' ? null : name;
}

/** The device keeps names short, so a listed name of 4 or more characters may be a prefix. */
export function namesMatch(listed: string | null, recordName: string): boolean {
  if (!listed) return false;
  const full = recordName.toLowerCase();
  return listed === full || (listed.length >= 4 && full.startsWith(listed));
}

const sizeFits = (record: UploadedSampleRecord, entry: ListedSound) =>
  record.size < 0 || record.size === entry.size;

function fits(record: UploadedSampleRecord, entry: ListedSound): boolean {
  return sizeFits(record, entry) && (entry.name === null || namesMatch(entry.name, record.name));
}

export function verifyUploadedPlacements(
  records: readonly UploadedSampleRecord[],
  listing: readonly DeviceFileEntry[],
  preexistingSlots: ReadonlySet<number>,
): UploadVerification {
  const entries = new Map<number, ListedSound>();
  for (const file of listing) {
    if (file.isDirectory) continue;
    const slot = slotFromFileName(file.name);
    if (slot === null || preexistingSlots.has(slot)) continue;
    entries.set(slot, { slot, size: file.size, name: listedSoundName(file.name) });
  }
  const claimed = new Set<number>();
  const result: UploadVerification = {
    confirmed: [],
    moved: new Map(),
    needsProof: [],
    missing: [],
  };
  const rivalFits = (record: UploadedSampleRecord, entry: ListedSound) =>
    records.some((other) => other !== record && fits(other, entry));
  const remaining: UploadedSampleRecord[] = [];

  for (const record of records) {
    const atReported = entries.get(record.slot);
    const atRequested = entries.get(record.requested);
    let slot: number | null = null;
    if (atReported && !claimed.has(atReported.slot) && fits(record, atReported)) {
      slot = atReported.slot;
      result.confirmed.push(record);
    } else if (
      record.requested !== record.slot &&
      atRequested &&
      !claimed.has(atRequested.slot) &&
      fits(record, atRequested)
    ) {
      slot = atRequested.slot;
      result.moved.set(record.id, slot);
    }
    if (slot === null) {
      remaining.push(record);
      continue;
    }
    claimed.add(slot);
    if (record.size >= 0 && rivalFits(record, entries.get(slot)!)) {
      result.needsProof.push({ record, slot });
    }
  }

  for (const record of remaining) {
    const candidates = [...entries.values()].filter(
      (entry) =>
        !claimed.has(entry.slot) && namesMatch(entry.name, record.name) && sizeFits(record, entry),
    );
    const rival =
      candidates.length === 1 &&
      remaining.some((other) => other !== record && namesMatch(candidates[0].name, other.name));
    if (candidates.length === 1 && !rival) {
      claimed.add(candidates[0].slot);
      result.moved.set(record.id, candidates[0].slot);
    } else if (candidates.length > 0) {
      result.missing.push({ record, reason: 'ambiguous', matches: candidates.length });
    } else {
      result.missing.push({ record, reason: 'absent', matches: 0 });
    }
  }
  return result;
}
