// The TNGE WAV writers: the editor's export and the device-sample file, which both write
// "fmt ", "smpl", "LIST"/"INFO"/"TNGE" and "data" in that order, and a WAV's record replaced
// in place. None validates its input: keys, root notes and ranges are the callers' to check.
import { type ByteSource, toBytes, viewOf, writeAscii } from '../bytes';
import { writeRiffAndPcmFmt } from '../wav/riffWriter';
import {
  type DeviceSoundMetadata,
  type TngeMetadata,
  encodeTngeRecord,
  normaliseDeviceMetadata,
} from './tngeMetadata';
import { findTngeChunkIn } from './tngeReader';
import { type PlainRecord, assignSafely } from './plainRecord';

const HEADER_BYTES = 108; // everything but the metadata and the samples

interface Layout {
  pcm: Uint8Array;
  metadata: Uint8Array;
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  rootNote: number;
  padOddData: boolean;
}

function writeTngeFile(layout: Layout): Uint8Array {
  const { pcm, metadata, channels, sampleRate, bitsPerSample } = layout;
  const m = metadata.length;
  const dataPad = layout.padOddData ? pcm.length % 2 : 0;
  const out = new Uint8Array(HEADER_BYTES + m + pcm.length + dataPad);
  const view = viewOf(out);
  writeRiffAndPcmFmt(view, out.length, channels, sampleRate, bitsPerSample);

  // Sampler chunk: nine 32-bit fields, all zero but the MIDI unity note.
  writeAscii(view, 36, 'smpl');
  view.setUint32(40, 36, true);
  view.setUint32(44 + 12, layout.rootNote >>> 0, true);

  writeAscii(view, 80, 'LIST');
  view.setUint32(84, 12 + m, true);
  writeAscii(view, 88, 'INFO');
  writeAscii(view, 92, 'TNGE');
  view.setUint32(96, m, true);
  out.set(metadata, 100);

  writeAscii(view, 100 + m, 'data');
  view.setUint32(104 + m, pcm.length, true);
  out.set(pcm, 108 + m);
  return out;
}

/** The editor's and batch processor's file: metadata bytes as `buildTngeMetadata` made them. */
export function buildTngeWav(
  pcm: ByteSource,
  metadata: Uint8Array,
  channels: number,
  sampleRate: number,
  bitsPerSample: number,
  rootNote = 60,
): Uint8Array {
  return writeTngeFile({
    pcm: toBytes(pcm),
    metadata,
    channels,
    sampleRate,
    bitsPerSample,
    rootNote,
    padOddData: false,
  });
}

/**
 * The WAV with its "TNGE" record replaced by `record` (the list, the file and every other
 * chunk kept as they are), or the WAV itself when it carries no record whole.
 */
export function replaceTngeRecord(wav: Uint8Array, record: object): Uint8Array {
  let found: ReturnType<typeof findTngeChunkIn>;
  try {
    found = findTngeChunkIn(wav);
  } catch {
    return wav;
  }
  if (!found) return wav;
  const { list, tnge } = found;
  const oldEnd = tnge.dataOffset + tnge.size + (tnge.size & 1);
  if (oldEnd > wav.length || list.dataOffset + list.size > wav.length) return wav;
  const payload = encodeTngeRecord(record);
  const delta = payload.length - (oldEnd - tnge.dataOffset);
  const out = new Uint8Array(wav.length + delta);
  out.set(wav.subarray(0, tnge.dataOffset));
  out.set(payload, tnge.dataOffset);
  out.set(wav.subarray(oldEnd), tnge.dataOffset + payload.length);
  const view = viewOf(out);
  view.setUint32(tnge.headerOffset + 4, payload.length, true);
  view.setUint32(list.headerOffset + 4, list.size + delta, true);
  view.setUint32(4, view.getUint32(4, true) + delta, true);
  return out;
}

/** Metadata of a raw device sound when nothing else is known, in the order it is written. */
export const DEVICE_SAMPLE_DEFAULTS: Readonly<TngeMetadata> = Object.freeze({
  'sound.playmode': 'oneshot',
  'sound.rootnote': 60,
  'sound.pitch': 0,
  'sound.pan': 0,
  'sound.amplitude': 100,
  'envelope.attack': 0,
  'envelope.release': 255,
  'time.mode': 'off',
  'sample.mode': 'single',
});

export interface DeviceSampleWavOptions {
  sampleRate?: number;
  channels?: number;
  bitsPerSample?: number;
  tngeMetadata?: TngeMetadata;
  /**
   * Whether keys `tngeMetadata` lacks take the device's defaults (the default). A file that
   * carries a device's own record leaves them out, so reading it back gives that record only.
   */
  fillDefaults?: boolean;
}

/** Compact JSON, one zero byte, then zeros up to a multiple of 4. */
function encodeQuadTerminated(record: object): Uint8Array {
  const json = new TextEncoder().encode(JSON.stringify(record));
  const out = new Uint8Array(Math.ceil((json.length + 1) / 4) * 4);
  out.set(json);
  return out;
}

/** A raw device sound (PCM plus the device's sound keys) as a TNGE WAV. */
export function buildDeviceSampleWav(
  pcm: ByteSource,
  options: DeviceSampleWavOptions = {},
): Uint8Array {
  const metadata = assignSafely(
    options.fillDefaults === false ? {} : { ...DEVICE_SAMPLE_DEFAULTS },
    (options.tngeMetadata ?? {}) as PlainRecord,
  );
  const rootNote = metadata['sound.rootnote'];
  return writeTngeFile({
    pcm: toBytes(pcm),
    metadata: encodeQuadTerminated(metadata),
    channels: options.channels ?? 1,
    sampleRate: options.sampleRate ?? 46875,
    bitsPerSample: options.bitsPerSample ?? 16,
    rootNote: typeof rootNote === 'number' && Number.isFinite(rootNote) ? rootNote : 60,
    padOddData: true,
  });
}

/** Writer options for a device sound: its own rate and channels when known, always 16-bit. */
export function deviceMetadataToWavOptions(
  meta?: DeviceSoundMetadata | null,
): DeviceSampleWavOptions {
  if (!meta) return {};
  const options: DeviceSampleWavOptions = {
    bitsPerSample: 16,
    tngeMetadata: normaliseDeviceMetadata(meta),
  };
  const rate = meta.samplerate;
  const channels = meta.channels;
  if (typeof rate === 'number' && rate !== 0) options.sampleRate = rate;
  if (typeof channels === 'number' && channels !== 0) options.channels = channels;
  return options;
}
