// Output file names: the chunk names of an auto-split source and the prefixed/suffixed names,
// each made safe for a file (a name handed over with "/" in it never becomes a folder).
import { safeFileBaseName } from '../../core';

/** The name without a final extension (a dot and word characters at the end). */
export const baseName = (name: string) => name.replace(/\.\w+$/, '');

/**
 * The name of chunk `index` of `seconds` each: "<base>_<start>-<end>s.wav", the start with at
 * least two digits. Given the source's length, the last chunk is named by its real end
 * (song_80-100s.wav for a 100 s song), to a tenth of a second.
 */
export function chunkFileName(
  name: string,
  index: number,
  _count: number,
  seconds: number,
  totalSeconds?: number,
) {
  const start = String(index * seconds).padStart(2, '0');
  const whole = (index + 1) * seconds;
  const end =
    totalSeconds !== undefined && totalSeconds < whole ? Number(totalSeconds.toFixed(1)) : whole;
  return `${safeFileBaseName(`${baseName(name)}_${start}-${end}s`, 'chunk')}.wav`;
}

export function batchOutputFileName(name: string, prefix: string, suffix: string) {
  return `${safeFileBaseName(`${prefix}${baseName(name)}${suffix}`, 'sample')}.wav`;
}

/** Names made unique within one archive, ignoring case: a repeat becomes "kick_2.wav". */
export function uniqueEntryNames(names: readonly string[]): string[] {
  const used = new Set<string>();
  return names.map((name) => {
    let candidate = name;
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : '';
    for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${stem}_${n}${ext}`;
    used.add(candidate.toLowerCase());
    return candidate;
  });
}
