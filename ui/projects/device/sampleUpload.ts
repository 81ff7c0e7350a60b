// A library sample as the device takes it: 16-bit PCM plus the audio facts of that PCM.
import {
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
  extractWavPcm,
  parseWavFile,
} from '../../audio';
import type { SampleMetadata } from '../../device';

export interface UploadableSample {
  pcm: Uint8Array;
  channels: number;
  samplerate: number;
}

/** The WAV's audio as 16-bit PCM with its channel count and rate, or null when unreadable. */
export function readSampleWav(wav: Uint8Array): UploadableSample | null {
  const header = parseWavFile(wav);
  if (!header) return null;
  const data = extractWavPcm(wav, header);
  if (!data) return null;
  const convert: Record<number, ((d: Uint8Array) => Uint8Array) | undefined> = {
    8: convertU8ToS16,
    16: (d) => d,
    24: convertS24ToS16,
    32: convertS32ToS16,
  };
  const toS16 = convert[header.bitsPerSample];
  if (!toS16) return null;
  return { pcm: toS16(data), channels: header.channels, samplerate: header.sampleRate };
}

/**
 * The metadata sent with an upload: the sample's stored device record (without the digest,
 * which the device computes), its name, and the audio facts of the PCM actually sent, so a
 * stored record from another version of the sound can never describe it wrongly.
 */
export function uploadMetadata(
  sample: UploadableSample,
  name: string,
  stored: SampleMetadata | undefined,
): SampleMetadata {
  const record: SampleMetadata = { ...(stored ?? {}) };
  delete record.crc;
  return {
    ...record,
    name: typeof stored?.name === 'string' && stored.name ? stored.name : name,
    channels: sample.channels,
    samplerate: sample.samplerate,
    format: 's16',
  };
}
