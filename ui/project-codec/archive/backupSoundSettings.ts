// A backup sound's settings where the backup's list of contents has none for it: what its own
// file says, how much of the device's record that is, and the words for what is lost.
import { readDeviceRecordFromWav } from '../../audio';
import type { SampleMetadata } from '../../device';

/**
 * Where the settings came from: the file's whole device record ("file"), its TNGE keys only
 * ("file-partly": no full name, sample format, zones or other device keys), or nothing ("none").
 */
export type SettingsSource = 'file' | 'file-partly' | 'none';

/**
 * The settings of a sound from its file: the whole device record a backup WAV carries, else the
 * WAV's TNGE keys with the name the member spells, else only that name and the WAV's layout.
 */
export function soundSettingsFromFile(
  bytes: Uint8Array,
  memberName: string | null,
  layout?: { channels: number; samplerate: number },
): { metadata: SampleMetadata | null; settingsFrom: SettingsSource } {
  const named = memberName ? { name: memberName } : {};
  const inFile = readDeviceRecordFromWav(bytes);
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

/** Slots whose sounds come back with less than the device had. */
export interface SettingsNotKept {
  /** Only the TNGE keys of their files. */
  partly: number[];
  /** No settings at all. */
  none: number[];
}

const slotsText = (slots: number[]) =>
  `${slots.length === 1 ? 'sound in slot' : 'sounds in slots'} ${slots.join(', ')}`;

/** What a backup without settings for some sounds cannot bring back; empty when nothing. */
export function settingsNotKeptText(lost: SettingsNotKept): string {
  const parts: string[] = [];
  if (lost.partly.length > 0)
    parts.push(
      `The ${slotsText(lost.partly)} ${lost.partly.length === 1 ? 'has' : 'have'} only the settings ${lost.partly.length === 1 ? 'its file holds' : 'their files hold'} (play mode, root note, pitch, pan, amplitude, envelope and tempo): a "/" or "\\" in ${lost.partly.length === 1 ? 'its name' : 'their names'}, the sample format and multisample zones are lost.`,
    );
  if (lost.none.length > 0)
    parts.push(
      `The ${slotsText(lost.none)} ${lost.none.length === 1 ? 'has' : 'have'} no settings at all and ${lost.none.length === 1 ? 'comes' : 'come'} back with the device's default settings.`,
    );
  return parts.join(' ');
}

/** The slots a set of samples lost settings for, from where each sample's settings came. */
export function settingsNotKeptOf(
  samples: Iterable<[number, { settingsFrom?: SettingsSource }]>,
): SettingsNotKept {
  const lost: SettingsNotKept = { partly: [], none: [] };
  for (const [slot, sample] of samples) {
    if (sample.settingsFrom === 'file-partly') lost.partly.push(slot);
    else if (sample.settingsFrom === 'none') lost.none.push(slot);
  }
  lost.partly.sort((a, b) => a - b);
  lost.none.sort((a, b) => a - b);
  return lost;
}
