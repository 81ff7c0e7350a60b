// Output file names: the chunk names of an auto-split source and the prefixed/suffixed names,
// each made safe for a file (a name handed over with "/" in it never becomes a folder).
import { safeFileBaseName } from '../../core';

/** The name without a final extension (a dot and word characters at the end). */
export const baseName = (name: string) => name.replace(/\.\w+$/, '');

export function chunkFileName(name: string, index: number, _count: number, seconds: number) {
  const start = String(index * seconds).padStart(2, '0');
  return `${safeFileBaseName(`${baseName(name)}_${start}-${(index + 1) * seconds}s`, 'chunk')}.wav`;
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
