// Texts and small derivations of the batch screen, kept pure so they can be tested directly.
import { formatDuration } from './formatters';
import { stripSlotPrefix } from '../../audio';
import {
  BATCH_MAX_SAMPLE_SECONDS,
  PITCH_UP_MAX_OCTAVES,
  pitchUpOctaves,
} from '../pipeline/shaping';
import type { BatchSampleMode } from '../state/types';

export const SAMPLE_MODE_DESCRIPTIONS: Record<BatchSampleMode, string> = {
  oneshot: 'One-shot playback for drums, FX and stabs.  Sample plays once and stops.',
  loop: 'Looping sample with optional BPM sync.  Best for pads and rhythmic loops.',
  key: 'Pitched instrument mapped chromatically across the keyboard.',
};

/** The release each sample mode starts with on the global card. */
export const RELEASE_FOR_MODE: Record<BatchSampleMode, number> = {
  oneshot: 255,
  loop: 127,
  key: 15,
};

export const rateLabel = (rate: number) => (rate > 0 ? `${(rate / 1000).toFixed(1)}k` : '-');
export const channelLabel = (n: number) => (n === 1 ? 'M' : n === 2 ? 'S' : `${n}ch`);
/** A file's own depth: "24-bit", or "lossy" for a format that has none. */
export const depthLabel = (bits: number | null) => (bits ? `${bits}-bit` : 'lossy');

/** The extension of a name: the last "." and what follows, or nothing. */
export const extensionOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot) : '';
};
export const withoutExtension = (name: string) =>
  name.slice(0, name.length - extensionOf(name).length);

export function renameHint(text: string): string {
  const trimmed = text.trim();
  const short = stripSlotPrefix(trimmed).slice(0, 16);
  return short !== trimmed
    ? `Uploads to device as “${short}” (16-character limit)`
    : 'Names over 16 characters are shortened when uploading to a device';
}

/** What a run stopped by the user did: how far it got, and that nothing was written. */
export function stoppedText(completed: number, total: number, errors: number): string {
  const reached = completed + errors;
  const failed = errors > 0 ? ` (${errors} ${errors === 1 ? 'error' : 'errors'})` : '';
  return `Stopped after ${reached} of ${total} files${failed}. Nothing was exported or sent to a device: start the batch again to process and export the queue.`;
}

export function bannerText(completed: number, total: number, errors: number): string {
  const base = `${completed} of ${total} files processed successfully`;
  if (errors === 0) return base;
  return `${base} (${errors} ${errors === 1 ? 'error' : 'errors'})`;
}

export function longSampleTexts(filename: string, duration: number) {
  const name = withoutExtension(filename);
  const octaves = pitchUpOctaves(duration);
  const most = duration / 2 ** PITCH_UP_MAX_OCTAVES;
  return {
    warning: `${filename} is ${formatDuration(duration)} long.`,
    // Every batch mode makes single samples (a multisample is the editor's): the limit is a
    // sample's own.
    limit: `A sample on an EP device can last at most ${BATCH_MAX_SAMPLE_SECONDS} seconds.`,
    split: `Creates ${Math.ceil(duration / BATCH_MAX_SAMPLE_SECONDS)} files: ${name}_00-40s.wav, ${name}_40-80s.wav, etc.`,
    /** Whether pitching up brings the source under the limit at all. */
    pitchFits: octaves !== null,
    pitchLabel:
      octaves === 2
        ? 'Pitch up +24 semitones (faster playback)'
        : 'Pitch up +12 semitones (faster playback)',
    pitch:
      octaves === null
        ? `Not possible for this sample: even two octaves up (four times as fast) it would last ${formatDuration(most)}, over the ${BATCH_MAX_SAMPLE_SECONDS}-second limit.`
        : octaves === 2
          ? `Plays four times as fast, two octaves up. New duration: ${formatDuration(duration / 4)}`
          : `Doubles playback speed. New duration: ${formatDuration(duration / 2)}`,
  };
}

/** Wraps an index by one step in a list of `count` rows; no highlight starts at an end. */
export function stepHighlight(current: number | null, count: number, delta: 1 | -1): number | null {
  if (count === 0) return null;
  if (current === null) return delta === 1 ? 0 : count - 1;
  return (current + delta + count) % count;
}

/**
 * Which queue columns fit: the phone layout (or a table squeezed below 560 px, as with the
 * navigation and the guide open on a small window) drops the waveform and the figures; a table
 * under 860 px folds duration, rate and channels under the name and draws a smaller waveform;
 * otherwise every column has its own place.
 */
export type QueueLayout = 'narrow' | 'compact' | 'full';
export function queueLayout(tableWidth: number, narrowWindow: boolean): QueueLayout {
  if (narrowWindow || tableWidth < 560) return 'narrow';
  return tableWidth < 860 ? 'compact' : 'full';
}
export const QUEUE_WAVEFORM_WIDTH: Record<QueueLayout, number> = {
  narrow: 0,
  compact: 110,
  full: 180,
};
