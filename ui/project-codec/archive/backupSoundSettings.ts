// A backup sound's settings where the backup's list of contents has none for it: what its own
// file says, how much of the device's record that is, and the words for what is lost.
import { DEVICE_SAMPLE_DEFAULTS, readDeviceRecordFromWav } from '../../audio';
import { checkRecord, faultsText } from '../../core';
import type { SampleMetadata } from '../../device';
import { deviceRecordSchema } from '../backup/backupSchemas';
import { cappedList } from '../backup/listText';

/**
 * Where the settings came from: the file's whole device record ("file"), its TNGE keys only
 * ("file-partly": no full name, sample format, zones or other device keys), or nothing ("none").
 */
export type SettingsSource = 'file' | 'file-partly' | 'none';

/**
 * The settings of a sound from its file: the whole device record a backup WAV carries, else the
 * WAV's TNGE keys with the name the member spells, else only that name and the WAV's layout. A
 * record in the file that does not fit the device's record is damage (`fault`, naming the
 * field), never settings a restore would write.
 */
export function soundSettingsFromFile(
  bytes: Uint8Array,
  memberName: string | null,
  layout?: { channels: number; samplerate: number },
): { metadata: SampleMetadata | null; settingsFrom: SettingsSource } | { fault: string } {
  const named = memberName ? { name: memberName } : {};
  const inFile = readDeviceRecordFromWav(bytes);
  if (inFile && 'fault' in inFile) return { fault: inFile.fault };
  if (inFile) {
    const fits = checkRecord(deviceRecordSchema, inFile.record, 'its settings record');
    if (!fits.ok)
      return { fault: `its settings record does not fit: ${faultsText(fits.damage.faults)}` };
  }
  if (inFile?.whole) {
    return { metadata: { ...layout, ...inFile.record } as SampleMetadata, settingsFrom: 'file' };
  }
  if (inFile) {
    return {
      metadata: { ...inFile.record, ...named, ...layout } as SampleMetadata,
      settingsFrom: 'file-partly',
    };
  }
  return {
    metadata: memberName || layout ? { ...named, ...layout } : null,
    settingsFrom: 'none',
  };
}

/** Slots whose sounds come back with less, or other, than the device had. */
export interface SettingsNotKept {
  /** Only the TNGE keys of their files. */
  partly: number[];
  /** No settings at all. */
  none: number[];
  /**
   * Settings from their files that hold every key of the sound format's defaults, some at its
   * default value: older backups filled those in where the device held none, so a restore may
   * write keys the device never had.
   */
  defaults: number[];
}

const DEFAULT_KEYS = Object.entries(DEVICE_SAMPLE_DEFAULTS);

/**
 * Whether a record from a file is one an older backup filled the defaults into: those writers
 * put the nine default keys first, together and in their own order (the device's values over
 * them), which the writer of today never does (it writes the device's keys in the TNGE order,
 * the tempo among them, and nothing the device lacked), and some key still holds its default.
 */
function mayHoldDefaults(record: Record<string, unknown> | null | undefined): boolean {
  if (!record) return false;
  const keys = Object.keys(record);
  const start = keys.indexOf(DEFAULT_KEYS[0][0]);
  return (
    start >= 0 &&
    DEFAULT_KEYS.every(([key], i) => keys[start + i] === key) &&
    DEFAULT_KEYS.some(([key, value]) => record[key] === value)
  );
}

const slotsText = (slots: number[]) =>
  `${slots.length === 1 ? 'sound in slot' : 'sounds in slots'} ${cappedList(slots.map(String))}`;

/** What a backup without settings for some sounds cannot bring back; empty when nothing. */
export function settingsNotKeptText(lost: SettingsNotKept): string {
  const parts: string[] = [];
  if (lost.partly.length > 0)
    parts.push(
      `The ${slotsText(lost.partly)} ${lost.partly.length === 1 ? 'has' : 'have'} only the settings ${lost.partly.length === 1 ? 'its file holds' : 'their files hold'} (play mode, root note, pitch, pan, amplitude, envelope and tempo): a "/" or "\\" in ${lost.partly.length === 1 ? 'its name' : 'their names'}, the sample format and multisample zones are lost.`,
    );
  if (lost.none.length > 0) {
    const one = lost.none.length === 1;
    parts.push(
      `The ${slotsText(lost.none)} ${one ? 'has' : 'have'} no settings at all: ${one ? 'it comes' : 'they come'} back with the device's default settings, and ${one ? 'its name loses' : 'their names lose'} any "/" or "\\" ("snare/hat" becomes "snarehat").`,
    );
  }
  if (lost.defaults.length > 0) {
    const one = lost.defaults.length === 1;
    parts.push(
      `The ${slotsText(lost.defaults)} ${one ? 'takes its settings from a file' : 'take their settings from files'} that may hold the sound format's default values where the device held none (play mode, root note, pitch, pan, amplitude, envelope, time mode and sample mode), as older backups filled them in: those values are written to the device as they are.`,
    );
  }
  return parts.join(' ');
}

/** What a restore still brings back with less: the slots it writes nothing to are left out. */
export function settingsNotKeptWritten(
  lost: SettingsNotKept,
  untouched: Iterable<number>,
): SettingsNotKept {
  const skip = new Set(untouched);
  const keep = (slots: number[]) => slots.filter((slot) => !skip.has(slot));
  return { partly: keep(lost.partly), none: keep(lost.none), defaults: keep(lost.defaults) };
}

/** The slots a set of samples lost settings for, from where each sample's settings came. */
export function settingsNotKeptOf(
  samples: Iterable<
    [number, { settingsFrom?: SettingsSource; metadata?: Record<string, unknown> | null }]
  >,
): SettingsNotKept {
  const lost: SettingsNotKept = { partly: [], none: [], defaults: [] };
  for (const [slot, sample] of samples) {
    if (sample.settingsFrom === 'file-partly') lost.partly.push(slot);
    else if (sample.settingsFrom === 'none') lost.none.push(slot);
    if (
      (sample.settingsFrom === 'file' || sample.settingsFrom === 'file-partly') &&
      mayHoldDefaults(sample.metadata)
    )
      lost.defaults.push(slot);
  }
  for (const slots of [lost.partly, lost.none, lost.defaults]) slots.sort((a, b) => a - b);
  return lost;
}
