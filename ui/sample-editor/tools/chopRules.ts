// Chopping one sample into many: the refusals, the slice-length hints and the way each
// region becomes a new sample of the list.
import { type AudioBufferLike, bufferFromChannels } from '../../audio';
import {
  KIT_MAX_FILES,
  MULTISAMPLE_MAX_ASSIGNED,
  MULTISAMPLE_MAX_FILES,
} from '../state/initialState';
import type { EditorMode, LoadFilePayload } from '../state/types';

/** Slices shorter than this cannot play back cleanly and are refused. */
export const MIN_SLICE_MS = 20;
/** Slices shorter than this lose part of their start to the device lead-in. */
export const SHORT_SLICE_MS = 50;

export interface Notice {
  title: string;
  message: string;
}

export const CHOP_NEEDS_LIST_MODE: Notice = {
  title: 'Mode Not Supported',
  message:
    'Chopping is only available in Melodic or Drum Kit mode. Switch to the Multisample tab first.',
};

export const equalChopCounts = (mode: EditorMode): number[] =>
  mode === 'kit' ? [4, 8, 12] : [4, 8, 16];
export const maxChopCount = (mode: EditorMode) => (mode === 'kit' ? 12 : 24);
const modeName = (mode: EditorMode) => (mode === 'kit' ? 'Drum Kit' : 'Melodic');

export const sliceMs = (durationSeconds: number, count: number) =>
  Math.round((durationSeconds / Math.max(1, count)) * 1000);

/** Why an equal chop into `count` slices is refused, or null when it may run. */
export function equalChopRefusal(
  mode: EditorMode,
  durationSeconds: number,
  count: number,
): Notice | null {
  const limit = mode === 'kit' ? KIT_MAX_FILES : MULTISAMPLE_MAX_FILES;
  if (count > limit) {
    return {
      title: 'Too Many Slices',
      message: `${modeName(mode)} mode holds at most ${limit} samples.  Choose ${limit} slices or fewer.`,
    };
  }
  const ms = sliceMs(durationSeconds, count);
  if ((durationSeconds / count) * 1000 < MIN_SLICE_MS) {
    return {
      title: 'Slices Too Short',
      message: `${count} slices of this sample would be ${ms}ms each — too short to play back cleanly.  Use fewer slices or a longer sample.`,
    };
  }
  return null;
}

/** The hint under the equal-slice choice; `error` marks the red, blocking form. */
export function equalChopHint(
  mode: EditorMode,
  durationSeconds: number,
  count: number,
): { text: string; error: boolean } {
  const exact = (durationSeconds / count) * 1000;
  const ms = sliceMs(durationSeconds, count);
  if (exact < MIN_SLICE_MS) {
    return {
      text: `Each slice would be ${ms}ms — too short to play back. Use fewer slices.`,
      error: true,
    };
  }
  let text = `Cuts the sample into ${count} even slices of about ${ms}ms, snapped to zero crossings.`;
  if (exact < SHORT_SLICE_MS)
    text += ' Slices this short lose some of their start to the device lead-in.';
  if (mode === 'kit' && count > MULTISAMPLE_MAX_ASSIGNED) {
    text += ` Drum Kit mode shows ${KIT_MAX_FILES} pads, but only ${MULTISAMPLE_MAX_ASSIGNED} assigned samples export to the EP device.`;
  }
  return { text, error: false };
}

export function confirmChopText(kind: 'auto' | 'equal', regions: number): Notice {
  return kind === 'auto'
    ? {
        title: 'Auto-Chop Sample',
        message: `Auto-chop detected ${regions} regions. This will replace the current sample with ${regions} separate samples. Continue?`,
      }
    : {
        title: 'Chop into Equal Slices',
        message: `This will replace the current sample with ${regions} equal slices. Continue?`,
      };
}

export const sliceName = (sourceName: string, index: number) =>
  `${sourceName.replace(/\.[^./\\]+$/, '')}_slice${String(index + 1).padStart(2, '0')}.wav`;

/** The root of slice `index`: a rising chromatic run, or the kit's pads in grid reading order. */
export function sliceRoot(mode: EditorMode, index: number, kitPadNotes: readonly number[]) {
  if (mode === 'kit') return kitPadNotes[index] ?? 60 + index;
  return 60 + index;
}

/** The load of each region as a new sample: its frames copied out of every channel. */
export function sliceLoads(
  source: AudioBufferLike,
  sourceName: string,
  regions: readonly { start: number; end: number }[],
  mode: EditorMode,
  kitPadNotes: readonly number[],
): LoadFilePayload[] {
  const rate = source.sampleRate;
  return regions.map((region, i) => {
    const from = Math.max(0, Math.min(source.length, Math.floor(region.start * rate)));
    const to = Math.max(from, Math.min(source.length, Math.floor(region.end * rate)));
    const channels = Array.from({ length: source.numberOfChannels }, (_, c) =>
      source.getChannelData(c).slice(from, to),
    );
    const audioBuffer = bufferFromChannels(channels, rate);
    const name = sliceName(sourceName, i);
    return {
      file: new File([], name),
      audioBuffer,
      metadata: {
        format: 'wav',
        sampleRate: rate,
        bitDepth: 16,
        channels: source.numberOfChannels,
        duration: (to - from) / rate,
        audioBuffer,
        hasLoopData: false,
      },
      rootNoteOverride: sliceRoot(mode, i, kitPadNotes),
    };
  });
}
