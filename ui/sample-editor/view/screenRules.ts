// The editor screen's figures and decisions: the duration box, the save summary, when the
// upload buttons work and what the screen's shortcut keys answer.
import type { PlayMode } from '../../audio';
import type { EditorMode } from '../state/types';
import { connectOverMidiTo } from '../../device';

export const isSingleMode = (mode: EditorMode) =>
  mode === 'single' || mode === 'loop' || mode === 'pitched';

/** The amplitude knob shows 0–100 while the document stores the device's 0–127. */
export const amplitudeToStored = (shown: number) => Math.round((shown * 127) / 100);
export const amplitudeToShown = (stored: number) => Math.round((stored * 100) / 127);

export const formatPan = (value: number) =>
  value === 0 ? 'C' : value < 0 ? `L${Math.abs(Math.round(value))}` : `R${Math.round(value)}`;

/** Estimated WAV size in KB, or null when nothing would be written. */
export function estimatedSizeKb(
  effectiveSeconds: number,
  sampleRate: number,
  channels: number,
  bitDepth: number,
): number | null {
  if (effectiveSeconds <= 0) return null;
  const bytes = bitDepth === 24 ? 3 : 2;
  return Math.round((effectiveSeconds * sampleRate * channels * bytes + 44) / 1024);
}

export function durationBarColour(effective: number, max: number): 'red' | 'yellow' | 'cyan' {
  if (effective > max) return 'red';
  if (effective > max * 0.8) return 'yellow';
  return 'cyan';
}

export function durationLine(
  effective: number,
  max: number,
  total: number,
  doubleSpeed: boolean,
): string {
  const base = `Duration: ${effective.toFixed(2)}s / ${max}s`;
  return doubleSpeed ? `${base} (raw: ${total.toFixed(2)}s at 2x speed)` : base;
}

// How the device will play the saved sample, in words rather than the stored token.
const PLAY_MODE_LABELS: Record<PlayMode, string> = {
  oneshot: 'One-shot',
  key: 'Key (plays while held)',
  legato: 'Legato',
  loop: 'Loop',
};

export function saveSummary(input: {
  mode: EditorMode;
  playMode: PlayMode;
  count: number;
  originSlot?: number | null;
}): string {
  let what: string;
  if (input.mode === 'kit') what = `${input.count} pad${input.count === 1 ? '' : 's'}`;
  else if (isSingleMode(input.mode)) what = input.count === 0 ? 'No sample loaded' : '1 sample';
  else what = `${input.count} sample${input.count === 1 ? '' : 's'}`;
  const origin = input.originSlot != null ? ` • From device slot ${input.originSlot}` : '';
  return `Mode: ${PLAY_MODE_LABELS[input.playMode] ?? input.playMode} • ${what}${origin}`;
}

export interface UploadGate {
  enabled: boolean;
  /** Why the device cannot take this sample, shown under the buttons. */
  incompatibility: string | null;
  help: string;
}

export function uploadGate(input: {
  realDevice: boolean;
  familyName: string;
  hasSamples: boolean;
  overLimit: boolean;
  incompatibility: string | null;
}): UploadGate {
  const incompatibility = input.realDevice ? input.incompatibility : null;
  const help = !input.realDevice
    ? connectOverMidiTo('enable direct uploading')
    : (incompatibility ??
      `Upload your sample directly to your connected ${input.familyName} via USB MIDI. This will take you to the File Manager where you can choose the destination folder.`);
  return {
    enabled: input.realDevice && input.hasSamples && !input.overLimit && !incompatibility,
    incompatibility,
    help,
  };
}

export type ScreenKeyOutcome =
  { kind: 'run' } | { kind: 'notice'; title: string; message: string } | { kind: 'ignore' };

/** What mod+S, mod+O and mod+E do in the current situation. */
export function screenKeyOutcome(
  key: 's' | 'o' | 'e',
  input: {
    mode: EditorMode;
    hasSamples: boolean;
    canAddSample: boolean;
    realDevice: boolean;
    deviceName: string;
    incompatibility: string | null;
  },
): ScreenKeyOutcome {
  if (key === 's') {
    return input.hasSamples
      ? { kind: 'run' }
      : { kind: 'notice', title: 'No Samples', message: 'Load samples before saving' };
  }
  if (key === 'o') {
    if (input.mode !== 'multisample' && input.mode !== 'kit') {
      return {
        kind: 'notice',
        title: 'Not Available',
        message: 'File picker is only available in Multisample and Kit modes',
      };
    }
    if (!input.canAddSample) {
      return {
        kind: 'notice',
        title: 'Sample Limit Reached',
        message: `Maximum ${input.mode === 'kit' ? 12 : 24} samples allowed`,
      };
    }
    return { kind: 'run' };
  }
  if (!input.hasSamples)
    return {
      kind: 'notice',
      title: 'No Samples',
      message: 'Load samples before sending to device',
    };
  if (!input.realDevice) {
    return {
      kind: 'notice',
      title: 'Device Not Connected',
      message: `Connect your ${input.deviceName} to send samples`,
    };
  }
  if (input.incompatibility) {
    return {
      kind: 'notice',
      title: 'Not supported on this device',
      message: input.incompatibility,
    };
  }
  return { kind: 'run' };
}

/** Parses the BPM field: 60–200, anything else empty or invalid sends 120. */
export function parseBpm(text: string | number): number {
  const value = typeof text === 'number' ? text : Number(text);
  if (!Number.isFinite(value) || value < 60 || value > 200 || String(text).trim() === '')
    return 120;
  return Math.round(value);
}

/**
 * Why "Add Samples" is off, and how to go on; null while it works. The duration figures are
 * the ones the duration box shows (effective seconds against the limit).
 */
export function addSamplesBlockedReason(input: {
  loading: boolean;
  mode: EditorMode;
  loadedCount: number;
  fileLimit: number;
  effectiveDuration: number;
  maxDuration: number;
  doubleSpeed: boolean;
}): string | null {
  if (input.loading)
    return 'Loading files… "Add Samples" is available again when this import finishes.';
  if (input.loadedCount >= input.fileLimit) {
    const layout = input.mode === 'kit' ? 'Drum Kit' : 'Melodic';
    return `${layout} mode holds at most ${input.fileLimit} samples and all ${input.fileLimit} are loaded. Remove a sample to add another.`;
  }
  if (input.effectiveDuration >= input.maxDuration) {
    const more = input.doubleSpeed ? '' : ', or turn on "2x Speed" to double the limit';
    return `The samples fill the ${input.maxDuration}s limit (${input.effectiveDuration.toFixed(2)}s used). Trim or remove samples${more} to add more.`;
  }
  return null;
}
