// Where a kit sample without a root lands: the export gives it a free pad note, and the pad
// grid shows it on that same pad so what the pads show is what the device gets.
import type { MultisampleFile } from '../state/types';

/** A kit exports at most this many samples: the first assigned ones with audio. */
export const KIT_EXPORT_MAX = 8;

export const hasRoot = (f: Pick<MultisampleFile, 'rootNote'>) =>
  f.rootNote >= 0 && f.rootNote <= 127;

/** Copies with a root for every sample: in list order, the first pool note no sample uses yet, else `fallback`. */
export function withMissingRoots(
  samples: readonly MultisampleFile[],
  pool: readonly number[],
  fallback: number,
): MultisampleFile[] {
  const used = new Set(samples.filter(hasRoot).map((f) => f.rootNote));
  return samples.map((file) => {
    if (hasRoot(file)) return file;
    const root = pool.find((n) => !used.has(n)) ?? fallback;
    used.add(root);
    return { ...file, rootNote: root };
  });
}

/** The kit's exported samples (assigned, with audio, the first eight), in list order. */
export function kitExportSamples(files: readonly MultisampleFile[]): MultisampleFile[] {
  return files.filter((f) => f.assigned !== false && f.audioBuffer).slice(0, KIT_EXPORT_MAX);
}

/** Copies of the exported kit samples, each with the pad note it is written on. */
export function kitSamplesWithRoots(
  files: readonly MultisampleFile[],
  kitPadNotes: readonly number[],
): MultisampleFile[] {
  return withMissingRoots(kitExportSamples(files), kitPadNotes, kitPadNotes[0] ?? 60);
}

/**
 * Per list position, the note the sample sits on in the kit: its own root, or for an exported
 * sample without one the pad note the export will give it; −1 otherwise.
 */
export function kitPadRoots(
  files: readonly MultisampleFile[],
  kitPadNotes: readonly number[],
): number[] {
  const exported = kitExportSamples(files);
  const given = kitSamplesWithRoots(files, kitPadNotes);
  return files.map((file) => {
    if (hasRoot(file)) return file.rootNote;
    const at = exported.indexOf(file);
    return at >= 0 ? given[at].rootNote : -1;
  });
}
