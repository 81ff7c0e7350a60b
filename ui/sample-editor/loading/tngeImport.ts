// Opening a TNGE multisample: each region's slice of the data chunk becomes one sample, with
// its keys, root and loop. Region numbers come from outside and are checked before use.
import {
  buildPcmWav,
  countLeadingGuardFrames,
  readTngeMetadata,
  walkRiffChunks,
} from '../../audio';
import { sessionLog } from '../../core';
import { type MidiNoteMapping, midiNoteToName } from '../state/notes';
import type { LoadedAudioInfo } from '../state/types';

export interface TngeImportRegion {
  regionIndex: number;
  lokey: number;
  hikey: number;
  rootNote: number;
  /** Seconds from the zone start, −1 none. */
  loopStart: number;
  loopEnd: number;
  startSample: number;
  endSample: number;
  duration: number;
  name: string;
  audioBuffer: AudioBuffer;
  metadata: LoadedAudioInfo;
}

export interface TngeImport {
  name: string;
  regions: TngeImportRegion[];
  totalRegions: number;
  /** Regions left out because their numbers were unusable. */
  skippedRegions: number;
  sampleRate: number;
  channels: number;
  bitDepth: number;
  playmode: string | undefined;
  metadata: Record<string, unknown>;
}

export type AudioDecoder = (bytes: Uint8Array) => Promise<AudioBuffer>;

const SOUND_KEYS = [
  'sound.playmode',
  'sound.rootnote',
  'sound.pitch',
  'sound.pan',
  'sound.amplitude',
  'envelope.attack',
  'envelope.release',
  'time.mode',
  'sample.mode',
] as const;

interface Format {
  channels: number;
  sampleRate: number;
  bits: number;
}

function readFormatAndData(bytes: Uint8Array): { format: Format; data: Uint8Array | null } {
  const format: Format = { channels: 1, sampleRate: 44100, bits: 16 };
  let fmtSeen = false;
  let data: Uint8Array | null = null;
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id === 'fmt ' && !fmtSeen && chunk.dataOffset + 16 <= bytes.length) {
      fmtSeen = true;
      const view = new DataView(bytes.buffer, bytes.byteOffset + chunk.dataOffset, 16);
      format.channels = view.getUint16(2, true) || 1;
      format.sampleRate = view.getUint32(4, true) || 44100;
      format.bits = view.getUint16(14, true) || 16;
    } else if (chunk.id === 'data' && !data) {
      data = bytes.subarray(
        chunk.dataOffset,
        Math.min(bytes.length, chunk.dataOffset + chunk.size),
      );
    }
  }
  return { format, data };
}

const isInt = (n: unknown): n is number => typeof n === 'number' && Number.isInteger(n);
const clampKey = (n: unknown, fallback: number) =>
  isInt(n) ? Math.min(127, Math.max(0, n)) : fallback;

export async function importTngeMultisample(
  bytes: Uint8Array,
  fileName: string,
  decode: AudioDecoder,
  mapping: MidiNoteMapping = 'C4',
): Promise<TngeImport> {
  const metadata = await readTngeMetadata(bytes);
  if (!metadata) throw new Error('No TNGE metadata found in file');
  const regions = Array.isArray(metadata.regions) ? metadata.regions : [];
  if (regions.length === 0) throw new Error('TNGE file contains no regions');
  const { format, data } = readFormatAndData(bytes);
  if (!data) throw new Error('No audio data found in TNGE file');
  const bytesPerFrame = Math.max(1, (format.bits / 8) * format.channels);
  const frames = Math.floor(data.length / bytesPerFrame);
  const name = fileName.replace(/\.wav$/i, '');

  const result: TngeImportRegion[] = [];
  let skipped = 0;
  for (let g = 0; g < regions.length; g++) {
    const region = (regions[g] ?? {}) as unknown as Record<string, unknown>;
    const start = region['sample.start'];
    const end = region['sample.end'];
    const root = region['sound.rootnote'];
    // Numbers from the file decide which bytes are read: anything but a proper range inside
    // the data is skipped rather than read out of bounds or as an empty zone.
    if (!isInt(start) || !isInt(end) || start < 0 || start >= end || end > frames) {
      sessionLog(
        'warn',
        `[TNGE import] Region ${g + 1} of ${name} skipped: frames ${String(start)}–${String(end)} are not inside the ${frames} frames of audio`,
      );
      skipped++;
      continue;
    }
    if (!isInt(root) || root < 0 || root > 127) {
      sessionLog(
        'warn',
        `[TNGE import] Region ${g + 1} of ${name} skipped: root note ${String(root)} is not a MIDI note`,
      );
      skipped++;
      continue;
    }
    const startByte = start * bytesPerFrame;
    const guard =
      g > 0
        ? countLeadingGuardFrames(data, startByte, end - start, bytesPerFrame, format.sampleRate)
        : 0;
    const zoneStart = start + guard;
    const zone = data.subarray(zoneStart * bytesPerFrame, end * bytesPerFrame);
    const wav = buildPcmWav(zone, format.sampleRate, format.channels, format.bits);
    const audioBuffer = await decode(wav);
    let loopStart = -1;
    let loopEnd = -1;
    const ls = region['sound.loopstart'];
    const le = region['sound.loopend'];
    if (isInt(ls) && isInt(le) && ls !== -1 && le !== -1) {
      // Loop points outside the zone are pulled into it; a loop that collapses is dropped.
      const from = Math.min(end, Math.max(zoneStart, ls));
      const to = Math.min(end, Math.max(zoneStart, le));
      if (to > from) {
        loopStart = (from - zoneStart) / format.sampleRate;
        loopEnd = (to - zoneStart) / format.sampleRate;
      }
    }
    const duration = (end - zoneStart) / format.sampleRate;
    result.push({
      regionIndex: g,
      lokey: clampKey(region['sample.lokey'], 0),
      hikey: clampKey(region['sample.hikey'], 127),
      rootNote: root,
      loopStart,
      loopEnd,
      startSample: zoneStart,
      endSample: end,
      duration,
      name: `${name} ${midiNoteToName(root, mapping)}`,
      audioBuffer,
      metadata: {
        format: 'wav',
        sampleRate: audioBuffer.sampleRate,
        bitDepth: format.bits,
        channels: format.channels,
        duration: audioBuffer.duration,
        fileSize: zone.length,
        midiNote: root,
        rootNote: root,
        loopStart,
        loopEnd,
        hasLoopData: loopStart >= 0,
        isFloat: false,
        audioBuffer,
      },
    });
  }
  if (result.length === 0)
    throw new Error('TNGE file contains no valid regions: every region lies outside its audio');
  const picked: Record<string, unknown> = {};
  for (const key of SOUND_KEYS) if (metadata[key] !== undefined) picked[key] = metadata[key];
  return {
    name,
    regions: result,
    totalRegions: regions.length,
    skippedRegions: skipped,
    sampleRate: format.sampleRate,
    channels: format.channels,
    bitDepth: format.bits,
    playmode:
      typeof metadata['sound.playmode'] === 'string' ? metadata['sound.playmode'] : undefined,
    metadata: picked,
  };
}
