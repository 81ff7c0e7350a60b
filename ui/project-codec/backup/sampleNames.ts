// How device sound files are named inside backup archives, and how those names read back.
import { isSampleSlot, type SampleMetadata } from '../../device';

const NAMED_DEVICE_FILE = /^\d{1,3}\s+(.+)\.(pcm|wav)$/i;

/** The sample's name: from the device file name, else its metadata, else the bare file name. */
export function backupSampleName(filename: string, metadata: SampleMetadata | null): string {
  const named = NAMED_DEVICE_FILE.exec(filename);
  if (named) return named[1];
  const metaName = metadata?.name;
  if (typeof metaName === 'string' && metaName !== '') return metaName;
  return filename.replace(/^\d{1,3}\s*/, '').replace(/\.(pcm|wav)$/i, '');
}

/** "007 kick.wav", or "007.wav" without a name; slashes dropped so a member never nests. */
export function backupSampleFileName(slot: number, name: string): string {
  const clean = name.replace(/[/\\]/g, '');
  const digits = String(slot).padStart(3, '0');
  return clean ? `${digits} ${clean}.wav` : `${digits}.wav`;
}

/** The slot of a member's base name (its first one to three digits), when a sound slot. */
export function memberSlot(baseName: string): number | null {
  const digits = /^(\d{1,3})/.exec(baseName);
  if (!digits) return null;
  const slot = Number(digits[1]);
  return isSampleSlot(slot) ? slot : null;
}

/** The name part of "012 Snare 2.wav", trimmed; null when the base name carries none. */
export function memberSoundName(baseName: string): string | null {
  const named = /^\d+\s+(.+)\.(wav|pcm)$/i.exec(baseName);
  return named ? named[1].trim() : null;
}

/** A member path less its leading digits, whitespace and sound extension. */
export function strippedMemberName(path: string): string {
  return path.replace(/^\d+\s*/, '').replace(/\.(wav|pcm)$/i, '');
}

export function baseNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

const SOUND_EXTENSION = /\.(wav|pcm)$/;

/** What a backup member is to a restore: a project (by its id) or a sound (by its slot). */
export type BackupMemberRole =
  { project: string; slot?: undefined } | { project?: undefined; slot: number };

/**
 * A project: a path with "projects/" ending "P<digits>.tar" (or "/<one or two digits>.tar",
 * an older form, whose id is padded to two digits). A sound: a ".wav" or ".pcm" path
 * under "sounds/" or whose base name starts with a digit, with a sound slot's number. Else null.
 */
export function backupMemberRole(path: string): BackupMemberRole | null {
  const id = /P(\d+)\.tar$/.exec(path);
  if (path.includes('projects/') && id) return { project: id[1] };
  // Older writers named a project's tar by its number alone ("projects/2.tar": project 02).
  const bare = /\/(\d{1,2})\.tar$/.exec(path);
  if (path.includes('projects/') && bare) return { project: bare[1].padStart(2, '0') };
  const base = baseNameOf(path);
  if (!SOUND_EXTENSION.test(path)) return null;
  if (!path.includes('sounds/') && !/^\d/.test(base)) return null;
  const slot = memberSlot(base);
  return slot === null ? null : { slot };
}

/** Keeps A-Z, a-z, 0-9 and "-" of a model or serial for use in a file name. */
export function cleanFileNamePart(text: string): string {
  return text.replace(/[^A-Za-z0-9-]/g, '');
}

/** Today's date in UTC as YYYY-MM-DD, the date part of backup file names. */
export const utcDate = (): string => new Date().toISOString().slice(0, 10);
