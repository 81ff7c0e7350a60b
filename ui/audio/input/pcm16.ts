// The audio input as 16-bit PCM WAV at the file's own rate, at most two channels: what a pack
// stores and what a device slot is sent. A WAV keeps the exact integer conversions of
// `normaliseWavToS16`; other formats are decoded and written with the decoder's inverse scale
// (× 32,768 below zero, × 32,767 above), so a 16-bit source comes back sample for sample.
import { clamp } from '../bytes';
import { readTngeMetadataFromBytes } from '../tnge/tngeReader';
import { encodeTngeRecord } from '../tnge/tngeMetadata';
import { buildTngeWav } from '../tnge/tngeWriters';
import { WAVE_FORMAT_PCM, parseWavHeader } from '../wav/wavHeader';
import { buildPcm16Wav, normaliseWavToS16 } from '../wav/pcm16Wav';
import { type DecodeOptions, decodeAudioInput, readAudioFacts } from './decode';
import { AudioInputError, type AudioInputFacts, UNDECODABLE_REASON } from './facts';

export interface Pcm16Input {
  /** A plain 16-bit PCM WAV (44-byte header, then the samples). */
  wav: Uint8Array;
  sampleRate: number;
  channels: number;
  facts: AudioInputFacts;
}

/** Planar channels as interleaved 16-bit samples. */
export function pcm16Samples(channels: readonly Float32Array[]): Int16Array {
  const frames = channels[0]?.length ?? 0;
  const out = new Int16Array(frames * channels.length);
  channels.forEach((data, c) => {
    for (let f = 0; f < frames; f++) {
      const v = data[f];
      const scaled = Number.isFinite(v) ? Math.round(v < 0 ? v * 32768 : v * 32767) : 0;
      out[f * channels.length + c] = clamp(scaled, -32768, 32767);
    }
  });
  return out;
}

export async function audioInputAsPcm16Wav(
  bytes: Uint8Array,
  fileName: string,
  options: DecodeOptions = {},
): Promise<Pcm16Input> {
  const facts = readAudioFacts(bytes, fileName);
  if (facts.container === 'wav') {
    const normalised = normaliseWavToS16(bytes);
    if (!normalised) throw new AudioInputError(fileName, UNDECODABLE_REASON);
    const { wav, sampleRate, channels } = normalised;
    return { wav, sampleRate, channels, facts };
  }
  const decoded = await decodeAudioInput(bytes, fileName, options);
  const samples = pcm16Samples(decoded.channels);
  return {
    wav: buildPcm16Wav(samples, decoded.sampleRate, decoded.channels.length),
    sampleRate: decoded.sampleRate,
    channels: decoded.channels.length,
    facts,
  };
}

/**
 * A file made ready for a device slot: a PCM WAV of one or two channels carrying its device
 * record. A WAV the device upload reads as it is (integer PCM, mono or stereo, its root note in
 * its record or none) passes unchanged; anything else is written again as 16-bit, its record
 * kept and the "smpl" root note added to it.
 */
export async function deviceSlotWav(bytes: Uint8Array, fileName: string): Promise<Uint8Array> {
  const facts = readAudioFacts(bytes, fileName);
  const record = facts.container === 'wav' ? (readTngeMetadataFromBytes(bytes) ?? {}) : {};
  const rootKnown = facts.rootNote === null || record['sound.rootnote'] !== undefined;
  const header = facts.container === 'wav' ? parseWavHeader(bytes) : null;
  const plain = header?.audioFormat === WAVE_FORMAT_PCM && header.channels <= 2;
  if (plain && rootKnown) return bytes;
  const { wav, sampleRate, channels } = await audioInputAsPcm16Wav(bytes, fileName);
  if (facts.rootNote !== null && record['sound.rootnote'] === undefined) {
    record['sound.rootnote'] = facts.rootNote;
  }
  if (Object.keys(record).length === 0) return wav;
  const root = typeof record['sound.rootnote'] === 'number' ? record['sound.rootnote'] : 60;
  return buildTngeWav(wav.subarray(44), encodeTngeRecord(record), channels, sampleRate, 16, root);
}
