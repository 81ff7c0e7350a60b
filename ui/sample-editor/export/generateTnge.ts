// Renders the editor's document into one TNGE WAV: the samples of the mode at the output
// rate, depth and channels, their key zones and loops, and the sound's settings.
import {
  type TngeRegionInput,
  buildTngeMetadata,
  buildTngeWav,
  createTNGERegions,
  parseTngeMetadataBytes,
  resampledLength,
  bufferFromChannels,
  reduceBitDepth,
  dbToGain,
  fileBitsForDepth,
} from '../../audio';
import { currentPlayMode } from '../state/currentPlayMode';
import type { MultisampleFile, MultisampleState } from '../state/types';
import {
  computeZoneRanges,
  duplicateRoots,
  findInvertedZones,
  kitExportZones,
} from '../zones/zoneRanges';
import { type GeneratedSample, sampleFormatFor } from './pendingUpload';
import type { SegmentRenderer } from './renderSegment';
import { kitExportSamples, withMissingRoots } from '../zones/kitRoots';

const FREE_C_NOTES = [24, 36, 48, 60, 72, 84, 96, 108];
const GUARD_SECONDS = 0.02;

export interface ExportContext {
  state: MultisampleState;
  /** Pad notes in grid order (the context's `kitPadNotes`). */
  kitPadNotes: readonly number[];
  render: SegmentRenderer;
  random?: () => number;
}

/** Letters, digits, "-", "_" and spaces survive; everything else becomes "_". */
export function exportSampleName(presetName: string): string {
  return presetName.replace(/[^\p{L}\p{N}\-_ ]/gu, '_').trim();
}

function modeSamples(state: MultisampleState): MultisampleFile[] {
  switch (state.mode) {
    case 'single':
      return state.singleFile?.audioBuffer ? [state.singleFile] : [];
    case 'loop':
      return state.loopFile?.audioBuffer ? [state.loopFile] : [];
    case 'pitched':
      return state.pitchedFile?.audioBuffer ? [state.pitchedFile] : [];
    case 'kit':
      return kitExportSamples(state.multisampleFiles);
    case 'multisample':
      return state.multisampleFiles.filter((f) => f.assigned !== false && f.audioBuffer);
  }
}

/**
 * Scales every rendered sample by one gain so the loudest peak of them all lands on
 * `levelDb`: one gain keeps the balance between a multisample's zones or a kit's pads.
 */
export function normaliseTogether(samples: Float32Array[][], levelDb: number): void {
  let peak = 0;
  for (const channels of samples)
    for (const data of channels) for (const x of data) peak = Math.max(peak, Math.abs(x));
  if (peak === 0) return;
  const gain = dbToGain(levelDb) / peak;
  for (const channels of samples)
    for (const data of channels)
      for (let i = 0; i < data.length; i++) data[i] = Math.max(-1, Math.min(1, data[i] * gain));
}

/** Copies with a root for every sample: free pad notes for a kit, free C notes otherwise. */
function withRoots(
  samples: MultisampleFile[],
  kit: boolean,
  kitPadNotes: readonly number[],
): MultisampleFile[] {
  return kit
    ? withMissingRoots(samples, kitPadNotes, kitPadNotes[0] ?? 60)
    : withMissingRoots(samples, FREE_C_NOTES, 60);
}

function duplicateRootError(files: MultisampleFile[]): Error {
  const names = files.map((f) => f.name).join(', ');
  return new Error(
    `Cannot export: samples share the same root note (${names}). Give each sample its own root note, or unassign the duplicates.`,
  );
}

/** Interleaved little-endian PCM, clamped to ±1; output channel c reads rendered min(c, last). */
export function interleavePcm(channels: Float32Array[], outputChannels: number, bits: 16 | 24) {
  const frames = channels[0]?.length ?? 0;
  const bytesPerSample = bits / 8;
  const out = new Uint8Array(frames * outputChannels * bytesPerSample);
  const view = new DataView(out.buffer);
  let at = 0;
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < outputChannels; c++) {
      const value = Math.max(-1, Math.min(1, channels[Math.min(c, channels.length - 1)][f]));
      if (bits === 16) {
        view.setInt16(at, Math.round(value < 0 ? value * 32768 : value * 32767), true);
      } else {
        const v = Math.round(value < 0 ? value * 8388608 : value * 8388607);
        out[at] = v & 0xff;
        out[at + 1] = (v >> 8) & 0xff;
        out[at + 2] = (v >> 16) & 0xff;
      }
      at += bytesPerSample;
    }
  }
  return out;
}

/** A record as the file's metadata chunk: compact JSON, a zero byte, even length. */
function encodeRecord(record: object): Uint8Array {
  const json = new TextEncoder().encode(JSON.stringify(record));
  const length = json.length + 1;
  const out = new Uint8Array(length + (length % 2));
  out.set(json);
  return out;
}

/** Metadata bytes with a single zone's loop added. */
function withLoop(metadata: Uint8Array, loopStart: number, loopEnd: number): Uint8Array {
  return encodeRecord({
    ...parseTngeMetadataBytes(metadata),
    'sound.loopstart': loopStart,
    'sound.loopend': loopEnd,
  });
}

/** Keys the rendered file itself defines; a loaded record never overrides them. */
const RENDERED_KEYS = [
  'regions',
  'sample.mode',
  'samplemode',
  'channels',
  'samplerate',
  'format',
  'crc',
  'type',
  'sound.loopstart',
  'sound.loopend',
];

/**
 * The loaded sound's settings under what the editor renders: keys the editor has no control
 * for (a device's "sound.bars", a "bar" time mode, keys of newer firmware) stay as they were,
 * so a sound opened from a device and written back unchanged keeps every setting. Tempo is
 * the editor's only in loop mode while it syncs to a tempo or the sound did.
 */
export function withLoadedSettings(
  metadata: Uint8Array,
  loaded: Record<string, unknown> | null,
  state: Pick<MultisampleState, 'mode' | 'bpmSyncEnabled'>,
): Uint8Array {
  if (!loaded) return metadata;
  const rendered = parseTngeMetadataBytes(metadata);
  const kept = Object.fromEntries(
    Object.entries(loaded).filter(([key]) => !RENDERED_KEYS.includes(key)),
  );
  const merged: Record<string, unknown> = { ...kept, ...rendered };
  const editorTempo =
    state.mode === 'loop' && (state.bpmSyncEnabled || loaded['time.mode'] === 'bpm');
  // a default the sound never carried is not added to it
  if (!editorTempo) {
    if (typeof loaded['time.mode'] === 'string') merged['time.mode'] = loaded['time.mode'];
    else delete merged['time.mode'];
  }
  if (merged['sample.mode'] === 'single' && !('sample.mode' in loaded))
    delete merged['sample.mode'];
  return encodeRecord(merged);
}

interface RenderedZone {
  file: MultisampleFile;
  pcm: Uint8Array;
  lokey: number;
  hikey: number;
  loopStart?: number;
  loopEnd?: number;
}

export async function generateTngeFromState(context: ExportContext): Promise<GeneratedSample> {
  const { state, render } = context;
  const kit = state.mode === 'kit';
  const multi = state.mode === 'multisample' || kit;
  let samples = modeSamples(state);
  if (samples.length === 0) throw new Error('No samples to export');
  samples = withRoots(samples, kit, context.kitPadNotes);

  const zoneOf = new Map<MultisampleFile, { lokey: number; hikey: number }>();
  if (state.mode === 'multisample') {
    const zones = computeZoneRanges(samples.map((file, fileIndex) => ({ file, fileIndex })));
    const inverted = findInvertedZones(zones);
    if (inverted.length > 0) {
      const roots = new Set(inverted.map((z) => z.rootNote));
      throw duplicateRootError(samples.filter((f) => roots.has(f.rootNote)));
    }
    for (const zone of zones) zoneOf.set(zone.file, zone);
  } else if (kit) {
    // Two kit samples on one root would make an inverted zone the device cannot play.
    const duplicates = duplicateRoots(samples.map((f) => f.rootNote));
    if (duplicates.size > 0)
      throw duplicateRootError(samples.filter((f) => duplicates.has(f.rootNote)));
    const ordered = [...samples].sort((a, b) => a.rootNote - b.rootNote);
    kitExportZones(ordered.map((f) => f.rootNote)).forEach((zone, i) =>
      zoneOf.set(ordered[i], zone),
    );
  }

  const { sampleRate: rate, bitDepth, channels, pitchShiftOctaves } = state.outputSettings;
  const fileBits = fileBitsForDepth(bitDepth);
  const writtenRate = pitchShiftOctaves === 1 ? rate * 2 : rate;

  const spans: { file: MultisampleFile; start: number; frames: number; audio: Float32Array[] }[] =
    [];
  for (const file of samples) {
    const start = file.inPoint || 0;
    const end = file.outPoint || file.duration;
    // The span's frames at the buffer's rate, then the one resampled length of every tool.
    const own = (file.audioBuffer as AudioBuffer).sampleRate;
    const frames = Math.max(1, resampledLength(Math.round((end - start) * own), own, rate));
    const audio = await render(file.audioBuffer as AudioBuffer, start, frames, channels, rate);
    spans.push({ file, start, frames, audio });
  }
  if (state.outputSettings.normalize)
    normaliseTogether(
      spans.map((s) => s.audio),
      state.outputSettings.normalizeLevel,
    );

  const zones: RenderedZone[] = [];
  for (const { file, start, frames, audio: rendered } of spans) {
    const requantised = reduceBitDepth(
      bufferFromChannels(rendered, rate),
      bitDepth,
      context.random,
    );
    const data = Array.from({ length: requantised.numberOfChannels }, (_, c) =>
      requantised.getChannelData(c),
    );
    const range = zoneOf.get(file) ?? { lokey: 0, hikey: 127 };
    const zone: RenderedZone = { file, pcm: interleavePcm(data, channels, fileBits), ...range };
    if (!kit && file.loopStart >= 0 && file.loopEnd > file.loopStart) {
      zone.loopStart = Math.min(frames, Math.max(0, Math.floor((file.loopStart - start) * rate)));
      zone.loopEnd = Math.min(frames, Math.max(0, Math.floor((file.loopEnd - start) * rate)));
      if (zone.loopEnd <= zone.loopStart) {
        delete zone.loopStart;
        delete zone.loopEnd;
      }
    }
    zones.push(zone);
  }
  zones.sort((a, b) => a.file.rootNote - b.file.rootNote);

  const g = state.globalParams;
  const root = kit ? state.kitScaleRoot : g.rootNote;
  const options = {
    playmode: currentPlayMode(state),
    rootNote: root,
    pitch: g.pitch,
    pan: g.pan,
    amplitude: g.amplitude,
    attack: g.attack,
    release: g.release,
    bpm: state.mode === 'loop' && state.bpmSyncEnabled ? (g.bpm ?? null) : null,
  };
  let pcm: Uint8Array;
  let metadata: Uint8Array;
  if (multi) {
    const bytesPerFrame = channels * (fileBits / 8);
    const inputs: TngeRegionInput[] = zones.map((z) => ({
      audioData: z.pcm,
      lokey: z.lokey,
      hikey: z.hikey,
      rootnote: z.file.rootNote,
      loopStart: z.loopStart,
      loopEnd: z.loopEnd,
    }));
    const { regions, concatenatedAudio } = createTNGERegions(
      inputs,
      bytesPerFrame,
      Math.round(GUARD_SECONDS * writtenRate),
    );
    pcm = concatenatedAudio;
    metadata = withLoadedSettings(
      buildTngeMetadata(regions, options),
      state.loadedTngeMetadata,
      state,
    );
  } else {
    pcm = zones[0].pcm;
    metadata = withLoadedSettings(buildTngeMetadata([], options), state.loadedTngeMetadata, state);
    // A loop read from a device sample must survive the round trip through the editor.
    if (zones[0].loopStart !== undefined && zones[0].loopEnd !== undefined)
      metadata = withLoop(metadata, zones[0].loopStart, zones[0].loopEnd);
  }
  return {
    wavData: buildTngeWav(pcm, metadata, channels, writtenRate, fileBits, root),
    sampleName: exportSampleName(state.presetName),
    metadata: {
      channels,
      sampleRate: writtenRate,
      format: sampleFormatFor(fileBits),
      bitDepth: fileBits,
    },
  };
}
