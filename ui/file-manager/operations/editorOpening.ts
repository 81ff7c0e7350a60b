// How a device sound opens in the sample editor: the editor mode from its play mode, sample
// mode and regions; loop points and root note; for a multisample, each region's slice of the
// sound's bytes (without the guard silence the device keeps before later zones) with its keys.
import {
  normaliseBpmTimeMode,
  countLeadingGuardFrames,
  findHikeyOverrides,
  isPlayMode,
  zonesNeedAdjustment,
} from '../../audio';
import { writableMetadata } from '../../device';
import type {
  DeviceSoundRecord,
  EditorIntakeStep,
  EditorMode,
  EditorParamKey,
  LoadFilePayload,
} from '../../core';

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
  /**
   * The sound's settings as the device keeps them (all but the keys the device computes), so
   * a write-back carries what the editor does not show; a multisample's defaults filled in.
   */
  soundSettings: Record<string, unknown>;
  /** The editor's sound parameters as the device had them. */
  params: Partial<Record<EditorParamKey, unknown>>;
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
    params: deviceParams(metadata, root),
  };
  const settings = writableMetadata(metadata) as Meta;
  if (mode !== 'multisample' || regions.length === 0)
    return {
      ...base,
      loopStart: loop ? loop.start / rate : -1,
      loopEnd: loop ? loop.end / rate : -1,
      soundSettings: settings,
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
      ...settings,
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

/** The editor's sound parameters taken from the device's record; absent keys keep the mode's. */
function deviceParams(metadata: Meta, root: number): Partial<Record<EditorParamKey, unknown>> {
  const params: Partial<Record<EditorParamKey, unknown>> = { rootNote: root };
  const fields: [EditorParamKey, string][] = [
    ['pitch', 'sound.pitch'],
    ['pan', 'sound.pan'],
    ['amplitude', 'sound.amplitude'],
    ['attack', 'envelope.attack'],
    ['release', 'envelope.release'],
  ];
  for (const [key, name] of fields) {
    const value = num(metadata[name]);
    if (value !== undefined) (params as Record<string, unknown>)[key] = value;
  }
  const playMode = metadata['sound.playmode'];
  if (playMode === 'legato') params.legato = true;
  else if (isPlayMode(playMode) && editorModeFor(metadata) !== 'pitched')
    params.playMode = playMode;
  return params;
}

export interface OpenedFile {
  file: File;
  info: LoadFilePayload['metadata'] & { audioBuffer?: LoadFilePayload['audioBuffer'] };
  root: number;
  hikeyOverride?: number;
}

/**
 * The editor actions that open a device sound: a fresh document in the plan's mode, its
 * samples, output format, tempo and the device's own sound settings, and the slot it came from.
 */
export function openingActions(
  plan: EditorOpening,
  files: OpenedFile[],
  origin: {
    slot: number;
    nodeId: number;
    serial: string;
    sampleRate: number;
    channels: number;
    /** The sound opened, as the device described it: sending the edit back states it. */
    record?: DeviceSoundRecord;
  },
): EditorIntakeStep[] {
  const actions: EditorIntakeStep[] = [
    { type: 'SET_MODE', payload: plan.mode },
    { type: 'CLEAR_ALL_FILES' },
    { type: 'SET_TNGE_METADATA', payload: plan.soundSettings },
    { type: 'SET_PRESET_NAME', payload: plan.presetName },
  ];
  for (const f of files)
    actions.push({
      type: 'LOAD_FILE',
      payload: {
        file: f.file,
        audioBuffer: f.info.audioBuffer ?? null,
        metadata: { ...f.info, bitDepth: 16, isFloat: false },
        rootNoteOverride: f.root,
        ...(f.hikeyOverride !== undefined ? { hikeyOverride: f.hikeyOverride } : {}),
      },
    });
  // after the mode switch, which sets the mode's own envelope
  for (const [key, value] of Object.entries(plan.params))
    actions.push({
      type: 'SET_GLOBAL_PARAM',
      payload: { key: key as EditorParamKey, value },
    });
  actions.push(
    { type: 'SET_SAMPLE_RATE', payload: origin.sampleRate },
    { type: 'SET_BIT_DEPTH', payload: 16 },
    { type: 'SET_CHANNELS', payload: origin.channels },
  );
  if (plan.bpm !== undefined) actions.push({ type: 'SET_BPM', payload: plan.bpm });
  if (plan.bpmSync) actions.push({ type: 'SET_BPM_SYNC_ENABLED', payload: true });
  actions.push({
    type: 'SET_DEVICE_ORIGIN',
    payload: {
      slot: origin.slot,
      nodeId: origin.nodeId,
      serial: origin.serial,
      ...(origin.record ? { record: origin.record } : {}),
    },
  });
  return actions;
}
