// The figures of one list row: rate, channels, duration and the root-note choices.
import type { MidiNoteMapping } from '../state/notes';
import { midiNoteToName } from '../state/notes';
import type { MultisampleFile } from '../state/types';
import { hasRoot, kitExportSamples, kitSamplesWithRoots } from '../zones/kitRoots';
import type { ZoneRange } from '../zones/zoneRanges';

export const formatRate = (hz: number | undefined) => (hz ? `${(hz / 1000).toFixed(1)}k` : '–');

/**
 * The rate a sample is edited at, and the rate its file was stored at when that differs: the
 * decoder resamples to the audio context's rate, which keeps the pitch (a sound read from an
 * EP-133 at 46875Hz plays at its own pitch), e.g. "46875Hz file (edited at 44100Hz, same pitch)".
 */
export function sampleRateSummary(file: {
  fileSampleRate?: number;
  originalSampleRate?: number;
  audioBuffer?: { sampleRate: number } | null;
}): string {
  const playback = file.originalSampleRate ?? file.audioBuffer?.sampleRate;
  const stored = file.fileSampleRate;
  if (!playback) return stored ? `${stored}Hz` : 'rate unknown';
  if (!stored || stored === playback) return `${playback}Hz`;
  return `${stored}Hz file (edited at ${playback}Hz, same pitch)`;
}

export function formatChannels(count: number | undefined): string {
  if (!count) return '–';
  if (count === 1) return 'M';
  if (count === 2) return 'S';
  return `${count}ch`;
}

export const formatSeconds = (s: number) => `${s.toFixed(2)}s`;

export function rootNoteOptions(mapping: MidiNoteMapping, from = 24, to = 108) {
  return Array.from({ length: to - from + 1 }, (_, i) => {
    const n = from + i;
    return { value: String(n), label: `${midiNoteToName(n, mapping)} (${n})` };
  });
}

/** List positions whose assigned, loaded sample shares a known root with another such row. */
export function duplicateRootRows(files: readonly MultisampleFile[]): Set<number> {
  const byRoot = new Map<number, number[]>();
  files.forEach((f, i) => {
    if (f.assigned === false || !f.isLoaded || f.rootNote < 0) return;
    byRoot.set(f.rootNote, [...(byRoot.get(f.rootNote) ?? []), i]);
  });
  return new Set([...byRoot.values()].filter((rows) => rows.length > 1).flat());
}

export interface RangeChoices {
  zone: ZoneRange;
  /** Keys the low end may take, or null when it is fixed. */
  lowKeys: number[] | null;
  highKeys: number[] | null;
  /** The list position of the previous zone's sample, whose top key a low-key choice moves. */
  previousFileIndex: number | null;
}

/** The range cell of a row: its zone and which ends can be moved, and to where. */
export function rangeChoices(zones: readonly ZoneRange[], fileIndex: number): RangeChoices | null {
  const at = zones.findIndex((z) => z.fileIndex === fileIndex);
  if (at < 0) return null;
  const zone = zones[at];
  const previous = zones[at - 1];
  const next = zones[at + 1];
  const span = (from: number, to: number) =>
    Array.from({ length: Math.max(0, to - from + 1) }, (_, i) => from + i);
  return {
    zone,
    lowKeys:
      previous && previous.rootNote < zone.rootNote
        ? span(previous.rootNote + 1, zone.rootNote)
        : null,
    highKeys: next && next.rootNote > zone.rootNote ? span(zone.rootNote, next.rootNote - 1) : null,
    previousFileIndex: previous ? previous.fileIndex : null,
  };
}

/**
 * The root a row's sample is played on, for the cell to show when the choice list cannot:
 * its own root, or in a kit, for a sample without one, the pad note the export gives it.
 * Null when it has none and the kit does not export it.
 */
export function effectiveRoot(
  files: readonly MultisampleFile[],
  file: MultisampleFile,
  kit: boolean,
  kitPadNotes: readonly number[],
): number | null {
  if (hasRoot(file)) return file.rootNote;
  if (!kit) return null;
  const at = kitExportSamples(files).indexOf(file);
  return at < 0 ? null : kitSamplesWithRoots(files, kitPadNotes)[at].rootNote;
}
