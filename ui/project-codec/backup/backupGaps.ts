// What a backup could not read from the device, and how that is said to the user.
import type { BackupGaps } from './backupTypes';
import { cappedList, joinAnd } from './listText';

export function noGaps(): BackupGaps {
  return { missingSounds: [], soundsWithoutSettings: [], missingProjects: [] };
}

export function hasGaps(gaps: BackupGaps): boolean {
  return (
    gaps.missingSounds.length + gaps.soundsWithoutSettings.length + gaps.missingProjects.length > 0
  );
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** "the sound in slot 3, the settings of the sounds in slots 5, 9 and project P04". */
export function describeGaps(gaps: BackupGaps): string {
  const parts: string[] = [];
  const sounds = gaps.missingSounds;
  if (sounds.length > 0)
    parts.push(
      `the ${plural(sounds.length, 'sound in slot', 'sounds in slots')} ${cappedList(sounds.map(String))}`,
    );
  const bare = gaps.soundsWithoutSettings;
  if (bare.length > 0)
    parts.push(
      `the settings of the ${plural(bare.length, 'sound in slot', 'sounds in slots')} ${cappedList(bare.map(String))}`,
    );
  const projects = gaps.missingProjects;
  if (projects.length > 0)
    parts.push(
      `${plural(projects.length, 'project', 'projects')} ${cappedList(projects.map((p) => `P${p}`))}`,
    );
  return joinAnd(parts);
}

/**
 * What a backup's gaps are and why: "the sound in slot 3 could not be read", and for sounds
 * whose bytes arrived but never matched the device's checksum, that cause instead.
 */
export function unreadText(gaps: BackupGaps, mismatched: readonly number[] = []): string {
  const plain = {
    ...gaps,
    missingSounds: gaps.missingSounds.filter((s) => !mismatched.includes(s)),
  };
  const parts: string[] = [];
  if (hasGaps(plain)) parts.push(`${describeGaps(plain)} could not be read`);
  const bad = gaps.missingSounds.filter((s) => mismatched.includes(s));
  if (bad.length > 0)
    parts.push(
      `the ${plural(bad.length, 'sound in slot', 'sounds in slots')} ${cappedList(bad.map(String))} did not match the checksum the device gave for ${plural(bad.length, 'it', 'them')} on any read`,
    );
  return parts.join('; ');
}
