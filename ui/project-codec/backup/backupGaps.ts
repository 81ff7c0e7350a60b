// What a backup could not read from the device, and how that is said to the user.
import type { BackupGaps } from './backupTypes';

export function noGaps(): BackupGaps {
  return { missingSounds: [], soundsWithoutSettings: [], missingProjects: [] };
}

export function hasGaps(gaps: BackupGaps): boolean {
  return (
    gaps.missingSounds.length + gaps.soundsWithoutSettings.length + gaps.missingProjects.length > 0
  );
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** How many numbers a sentence names before it counts the rest. */
export const LISTED_NUMBERS = 10;

/**
 * Slot numbers or project names for a sentence: the first ten, then "and 490 more", so a file
 * listing hundreds never makes a line of hundreds. `joined` "and" ends the list with "and".
 */
export function cappedList(items: readonly string[], joined: 'and' | 'comma' = 'comma'): string {
  if (items.length > LISTED_NUMBERS)
    return `${items.slice(0, LISTED_NUMBERS).join(', ')} and ${items.length - LISTED_NUMBERS} more`;
  return joined === 'and' ? joinAnd([...items]) : items.join(', ');
}

/** Items joined with commas and a final "and". */
export function joinAnd(items: string[]): string {
  return items.length < 2
    ? (items[0] ?? '')
    : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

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
