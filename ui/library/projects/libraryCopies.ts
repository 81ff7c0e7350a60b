// Whether the library's copy of a project still holds the bytes it was checked against when it
// came in: its archive and each sound against their `checkedChecksum`. Every reader that takes a
// stored project out of the library (the viewer, a push to the device, a set load) asks here, on
// the bytes it is about to use, and says what does not match in the same words.
import { crc32 } from '../../core';
import { soundPayload } from '../../project-codec';
import type { LibraryProject } from './libraryRecords';

/** What of a library project no longer matches the checksum it was checked against. */
export interface LibraryCopyDamage {
  /** Its archive does not match. */
  project: boolean;
  /** The slots of its sounds whose bytes do not match, ascending. */
  sounds: number[];
}

/** Checks the record's archive and every sound that carries a checksum against it. */
export function libraryCopyDamage(
  record: Pick<LibraryProject, 'tarData' | 'checkedChecksum' | 'samples'>,
): LibraryCopyDamage {
  const project =
    record.checkedChecksum !== undefined && crc32(record.tarData) !== record.checkedChecksum;
  const sounds = (record.samples ?? [])
    .filter((sample) => {
      if (sample.checkedChecksum === undefined || sample.wavData.length === 0) return false;
      try {
        return crc32(soundPayload(sample.wavData).pcm) !== sample.checkedChecksum;
      } catch {
        // a copy whose audio cannot even be found does not hold what was checked
        return true;
      }
    })
    .map((sample) => sample.soundId)
    .sort((a, b) => a - b);
  return { project, sounds };
}

export const isDamaged = (damage: LibraryCopyDamage) => damage.project || damage.sounds.length > 0;

/** What to do about a damaged library copy. */
export const LIBRARY_COPY_ADVICE = 'Import it again from a good copy.';

/**
 * "The library's copy of P01 does not match the checksum it was checked against when it came
 * in." and, for sounds, which slots; `outcome` says what was not done ("Nothing was written to
 * the device.") before the advice.
 */
export function libraryCopyDamageText(
  name: string,
  damage: LibraryCopyDamage,
  outcome = '',
): string {
  const parts: string[] = [];
  if (damage.project)
    parts.push(
      `The library's copy of ${name} does not match the checksum it was checked against when it came in.`,
    );
  const n = damage.sounds.length;
  if (n > 0)
    parts.push(
      `The library's copy of the ${n === 1 ? 'sound' : 'sounds'} for ${n === 1 ? 'slot' : 'slots'} ${damage.sounds.join(', ')} of ${name} ${n === 1 ? 'does' : 'do'} not match the checksum ${n === 1 ? 'it was' : 'they were'} checked against when ${n === 1 ? 'it' : 'they'} came in.`,
    );
  if (outcome) parts.push(outcome);
  parts.push(LIBRARY_COPY_ADVICE);
  return parts.join(' ');
}
