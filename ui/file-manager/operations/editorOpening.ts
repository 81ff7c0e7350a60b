// How a device sound opens in the sample editor: the editor mode from its play mode, sample
// mode and regions; loop points and root note; for a multisample, each region's slice of the
// sound's bytes (without the guard silence the device keeps before later zones) with its keys.
import { normaliseBpmTimeMode } from '../../audio';
import {
  countLeadingGuardFrames,
  findHikeyOverrides,
  zonesNeedAdjustment,
} from '../../sample-editor';
import type { EditorMode } from '../../sample-editor';

export const MAX_OPENED_ZONES = 24;
const DEFAULT_ROOT = 60;

export interface ZoneOpening {
  root: number;
  lokey: number;
  hikey: number;
  /** Byte range of the zone's kept frames in the sound's data. */
  startByte: number;
  endByte: number;
  /** Seconds from the zone's first kept frame; −1 without a loop. */
  loopStart: number;
  loopEnd: number;
  hikeyOverride?: number;
}

export interface EditorOpening {
  mode: EditorMode;
  presetName: string;
  root: number;
  /** Seconds; −1 without a loop. */
  loopStart: number;
  loopEnd: number;
  /** The sound settings the multisample starts from; absent for a single sample. */
  soundSettings: Record<string, unknown> | null;
  zones: ZoneOpening[];
  /** The editor would lay some zones differently from the device's regions. */
  zonesAdjusted: boolean;
  bpm?: number;
  bpmSync: boolean;
}

type Meta = Record<string, unknown>;
const num = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

const BYTES_PER_SAMPLE: Record<string, number> = { u8: 1, s16: 2, s24: 3, s32: 4, f32: 4 };

/** The editor mode a device sound opens in. */
export function editorModeFor(metadata: Meta): EditorMode {
  const playMode = metadata['sound.playmode'];
  const sampleMode = metadata['sample.mode'] ?? metadata['samplemode'];
  const regions = Array.isArray(metadata.regions) ? metadata.regions : [];
  if (sampleMode === 'multi' || regions.length > 0) return 'multisample';
  if (playMode === 'loop') return 'loop';
  if (playMode === 'key' || playMode === 'legato') return 'pitched';
  if (playMode === undefined && soundLoop(metadata) !== null) return 'loop';
  return 'single';
}

/** The sound's loop in frames, when it has one. */
function soundLoop(metadata: Meta): { start: number; end: number } | null {
  const start = num(metadata['sound.loopstart']) ?? -1;
  const end = num(metadata['sound.loopend']) ?? -1;
  return start >= 0 && end > start ? { start, end } : null;
}

export function planEditorOpening(input: {
  metadata: Meta;
  data: Uint8Array;
  slot: number;
  displayName: string;
  sampleRate: number;
  channels: number;
}): EditorOpening {
  const { metadata, data, sampleRate: rate, channels } = input;
  const mode = editorModeFor(metadata);
  const root = num(metadata['sound.rootnote']) ?? DEFAULT_ROOT;
  const loop = soundLoop(metadata);
  const tempo = normaliseBpmTimeMode(metadata['sound.bpm'], metadata['time.mode']);
  const regions = (Array.isArray(metadata.regions) ? metadata.regions : []) as Meta[];
  const base = {
    mode,
    presetName: input.displayName || `sample_${input.slot}`,
    root,
    ...(tempo.bpm !== undefined ? { bpm: tempo.bpm } : {}),
    bpmSync: tempo.timeMode === 'bpm',
  };
  if (mode !== 'multisample' || regions.length === 0)
    return {
      ...base,
      loopStart: loop ? loop.start / rate : -1,
      loopEnd: loop ? loop.end / rate : -1,
      soundSettings: null,
      zones: [],
      zonesAdjusted: false,
    };

  const frameBytes = (BYTES_PER_SAMPLE[String(metadata.format ?? 's16')] ?? 2) * channels;
  const totalFrames = Math.floor(data.length / frameBytes);
  const used = regions.slice(0, MAX_OPENED_ZONES).filter((r) => {
    const start = num(r['sample.start']);
    const end = num(r['sample.end']);
    // region numbers come from the device: a range outside the data is left out, not read
    return (
      start !== undefined && end !== undefined && start >= 0 && end > start && end <= totalFrames
    );
  });
  const keys = used.map((r) => ({
    rootNote: num(r['sound.rootnote']) ?? DEFAULT_ROOT,
    lokey: num(r['sample.lokey']) ?? 0,
    hikey: num(r['sample.hikey']) ?? 127,
  }));
  const overrides = findHikeyOverrides(keys);
  const zones = used.map((r, i): ZoneOpening => {
    const start = num(r['sample.start']) as number;
    const end = num(r['sample.end']) as number;
    const guard =
      i === 0
        ? 0
        : countLeadingGuardFrames(data, start * frameBytes, end - start, frameBytes, rate);
    const first = start + guard;
    // loop points outside the zone are pulled into it; a loop that collapses is dropped
    const ls = num(r['sound.loopstart']) ?? -1;
    const le = num(r['sound.loopend']) ?? -1;
    const loopStart = Math.min(end, Math.max(first, ls));
    const loopEnd = Math.min(end, Math.max(first, le));
    const looped = ls >= 0 && le > ls && loopEnd > loopStart;
    return {
      root: keys[i].rootNote,
      lokey: keys[i].lokey,
      hikey: keys[i].hikey,
      startByte: first * frameBytes,
      endByte: end * frameBytes,
      loopStart: looped ? (loopStart - first) / rate : -1,
      loopEnd: looped ? (loopEnd - first) / rate : -1,
      ...(overrides.has(i) ? { hikeyOverride: overrides.get(i) } : {}),
    };
  });
  return {
    ...base,
    loopStart: -1,
    loopEnd: -1,
    soundSettings: {
      'sound.playmode': metadata['sound.playmode'] ?? 'key',
      'sound.rootnote': root,
      'sound.pitch': num(metadata['sound.pitch']) ?? 0,
      'sound.pan': num(metadata['sound.pan']) ?? 0,
      'sound.amplitude': num(metadata['sound.amplitude']) ?? 100,
      'envelope.attack': num(metadata['envelope.attack']) ?? 0,
      'envelope.release': num(metadata['envelope.release']) ?? 15,
      'time.mode': metadata['time.mode'] ?? 'off',
      'sample.mode': 'multi',
    },
    zones,
    zonesAdjusted: zonesNeedAdjustment(keys),
  };
}
