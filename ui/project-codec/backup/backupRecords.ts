// Reading a backup's two records ("meta.json", "manifest.json"): the text through the bounded
// JSON parser, then the value through its schema. A fault confined to one sound's or one
// project's entry of the manifest is told apart from one in the record as a whole, so a reader
// can set that sound or project aside, named, and read the rest; any other fault refuses the
// backup, named the same way by every reader.
import {
  checkRecord,
  decodeUtf8Strict,
  duplicateKeyFaults,
  faultsText,
  JsonDepthError,
  MAX_JSON_DEPTH,
  NotUtf8Error,
  parseBoundedJson,
  RecordDamageError,
  wherePath,
  type RecordFault,
} from '../../core';
import {
  backupManifestSchema,
  backupMetaSchema,
  slotSchema,
  type BackupManifest,
  type BackupMeta,
} from './backupSchemas';
import { MAX_SAMPLE_SLOT } from '../../device';
import { BackupRecordDamage, nothingDone, type BackupReader } from './backupRefusal';
import { damagedText } from './damagedText';
import type { ManifestWork } from './backupTypes';

/** A record member as the archive holds it. */
export interface RecordMember {
  /** The member's name as the archive spells it ("/manifest.json" or "manifest.json"). */
  member: string;
  bytes: Uint8Array;
}

/** A member whose text is no JSON record at all: too deep, not JSON, or no object. */
export class UnreadableRecord extends Error {
  constructor(
    readonly member: string,
    readonly why: string,
  ) {
    super(`${member} ${why}`);
    this.name = 'UnreadableRecord';
  }
}

const NOTHING_CHANGED = 'Nothing was changed on the device.';

/** The quick check's refusal of an unreadable record, naming the member and why. */
export function unreadableRecordText(
  error: UnreadableRecord,
  reader: BackupReader = 'restore',
): string {
  return `The backup is damaged: ${error.member} ${error.why}. ${nothingDone(reader, NOTHING_CHANGED)}`;
}

/** The text's value, and the keys it repeats; `UnreadableRecord` when it is no JSON object. */
function parseMember(
  found: RecordMember,
  work?: ManifestWork,
): { value: object; duplicates: () => RecordFault[] } {
  let text: string;
  try {
    text = decodeUtf8Strict(found.bytes);
  } catch (error) {
    if (error instanceof NotUtf8Error) throw new UnreadableRecord(found.member, error.message);
    throw error;
  }
  let value: unknown;
  try {
    value = parseBoundedJson(text);
  } catch (error) {
    throw new UnreadableRecord(
      found.member,
      error instanceof JsonDepthError
        ? `nests deeper than ${MAX_JSON_DEPTH} levels`
        : 'is not valid JSON, so its contents cannot be read',
    );
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value))
    throw new UnreadableRecord(found.member, 'holds no record, so its contents cannot be read');
  // the keys written twice are looked for once the record's size is known to be one to read
  return {
    value,
    duplicates: () => {
      if (work) work.manifestKeyScanChars = (work.manifestKeyScanChars ?? 0) + text.length;
      return duplicateKeyFaults(text);
    },
  };
}

/** The refusal of a record that does not fit its schema as a whole. */
function wholeDamage(member: string, faults: readonly RecordFault[]): RecordDamageError {
  return new BackupRecordDamage(member, faults, (reader) =>
    damagedText([`in ${member}, ${faultsText(faults)}`], reader),
  );
}

export function readMetaRecord(found: RecordMember): BackupMeta {
  const { value, duplicates } = parseMember(found);
  const reading = checkRecord(backupMetaSchema, value, found.member);
  const faults = [...duplicates(), ...(reading.ok ? [] : reading.damage.faults)];
  if (faults.length > 0 || !reading.ok) throw wholeDamage(found.member, faults);
  return reading.value;
}

/** A manifest that fits, less the entries whose faults concern one sound or project alone. */
export interface ManifestReading {
  manifest: BackupManifest;
  /** The clause naming what is wrong with a sound's entry, by slot. */
  soundFaults: Map<number, string>;
  /** The clause naming what is wrong with a project's entry, by project id. */
  projectFaults: Map<string, string>;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The slot a manifest entry names, when it names one at all. */
function entrySlot(raw: Record<string, unknown>, index: number): number | null {
  const sounds = raw.sounds;
  if (!Array.isArray(sounds)) return null;
  const entry: unknown = sounds[index];
  if (!isRecord(entry)) return null;
  const slot = slotSchema.safeParse(entry.slot);
  return slot.success ? slot.data : null;
}

/**
 * Whose entry a fault sits in: `sounds[i]` of a slot (its slot field only when it is the slot
 * listed twice), a project's checksum, or null for the record as a whole.
 */
function faultOwner(
  raw: Record<string, unknown>,
  fault: RecordFault,
): { slot: number } | { project: string } | null {
  const [field, key, inner] = fault.path;
  if (field === 'sounds' && typeof key === 'number') {
    const slot = entrySlot(raw, key);
    if (slot === null) return null;
    if (inner === 'slot' && fault.wants !== 'a slot listed once') return null;
    return { slot };
  }
  if (field === 'projectChecksums' && typeof key === 'string' && /^\d{1,3}$/.test(key))
    return { project: key };
  return null;
}

/**
 * `raw` without the entries of these slots and the checksums of these projects, and for each
 * entry left the index it has in `raw`, so faults found later are named where the file has them.
 */
function withoutEntries(
  raw: Record<string, unknown>,
  slots: ReadonlySet<number>,
  projects: ReadonlySet<string>,
): { value: Record<string, unknown>; indexes: number[] } {
  const value = { ...raw };
  const indexes: number[] = [];
  if (Array.isArray(raw.sounds)) {
    const kept: unknown[] = [];
    raw.sounds.forEach((entry: unknown, index) => {
      if (isRecord(entry) && slots.has(entry.slot as number)) return;
      kept.push(entry);
      indexes.push(index);
    });
    value.sounds = kept;
  }
  if (isRecord(raw.projectChecksums)) {
    const kept = { ...raw.projectChecksums };
    for (const id of projects) delete kept[id];
    value.projectChecksums = kept;
  }
  return { value, indexes };
}

/** A fault found in a manifest less some entries, named at the entry's place in the file. */
function atFilePlace(fault: RecordFault, indexes: readonly number[] | null): RecordFault {
  const [field, index, ...rest] = fault.path;
  if (!indexes || field !== 'sounds' || typeof index !== 'number') return fault;
  const path = [field, indexes[index] ?? index, ...rest];
  return { ...fault, path, where: wherePath(path) };
}

/** Rounds of setting entries aside before the record counts as damaged as a whole. */
const ENTRY_ROUNDS = 4;

/**
 * The manifest through its schema. Faults in one sound's or one project's entry set that
 * entry aside (named in `soundFaults`, `projectFaults`) and the rest is checked again, since
 * the rules across entries run only on entries that fit; any other fault throws the
 * `RecordDamageError` of the whole record.
 */
export function readManifestRecord(found: RecordMember, work?: ManifestWork): ManifestReading {
  const { value, duplicates } = parseMember(found, work);
  const raw = value as Record<string, unknown>;
  // No device holds more sounds than it has slots: a longer list is refused before any entry
  // is checked, so its length costs no work per entry.
  if (Array.isArray(raw.sounds) && raw.sounds.length > MAX_SAMPLE_SLOT)
    throw wholeDamage(found.member, [
      {
        where: 'field "sounds"',
        holds: `a list of ${raw.sounds.length} items`,
        wants: `a list of at most ${MAX_SAMPLE_SLOT} sounds (one per slot)`,
        path: ['sounds'],
      },
    ]);
  const bySlot = new Map<number, RecordFault[]>();
  const byProject = new Map<string, RecordFault[]>();
  let pending = duplicates();
  let current = raw;
  let indexes: number[] | null = null;
  for (let round = 0; round < ENTRY_ROUNDS; round++) {
    if (work && Array.isArray(current.sounds))
      work.manifestEntryChecks = (work.manifestEntryChecks ?? 0) + current.sounds.length;
    const reading = checkRecord(backupManifestSchema, current, found.member);
    const faults = [
      ...pending,
      ...(reading.ok ? [] : reading.damage.faults.map((f) => atFilePlace(f, indexes))),
    ];
    pending = [];
    if (faults.length === 0 && reading.ok)
      return {
        manifest: reading.value,
        soundFaults: clauses(found.member, bySlot, (slot) => `the sound for slot ${slot}`),
        projectFaults: clauses(found.member, byProject, (id) => `project P${id}`),
      };
    const whole = faults.filter((fault) => faultOwner(raw, fault) === null);
    if (whole.length > 0) throw wholeDamage(found.member, faults);
    for (const fault of faults) {
      const owner = faultOwner(raw, fault)!;
      if ('slot' in owner) bySlot.set(owner.slot, [...(bySlot.get(owner.slot) ?? []), fault]);
      else byProject.set(owner.project, [...(byProject.get(owner.project) ?? []), fault]);
    }
    ({ value: current, indexes } = withoutEntries(
      raw,
      new Set(bySlot.keys()),
      new Set(byProject.keys()),
    ));
  }
  throw wholeDamage(found.member, [...bySlot.values(), ...byProject.values()].flat());
}

function clauses<K>(
  member: string,
  faults: Map<K, RecordFault[]>,
  name: (key: K) => string,
): Map<K, string> {
  return new Map(
    [...faults].map(([key, list]) => [
      key,
      `${member} is damaged where it lists ${name(key)}: ${faultsText(list)}`,
    ]),
  );
}
