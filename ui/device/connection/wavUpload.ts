import {
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
  extractWavPcm,
  parseWavFile,
  sanitiseDeviceFileName,
  stripSlotPrefix,
} from '../../audio';
import { mergeUploadMetadata, truncateName, type SampleMetadata } from '../metadata/sampleMetadata';

export interface WavSource {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type TngeMetadataReader = (
  bytes: Uint8Array,
) => Promise<SampleMetadata | null> | SampleMetadata | null;

export interface PreparedWavUpload {
  pcm: Uint8Array;
  name: string;
  channels: number;
  samplerate: number;
  metadata: SampleMetadata;
}

function toS16(pcm: Uint8Array, bits: number): Uint8Array {
  switch (bits) {
    case 8:
      return convertU8ToS16(pcm);
    case 16:
      return pcm;
    case 24:
      return convertS24ToS16(pcm);
    case 32:
      return convertS32ToS16(pcm);
    default:
      throw new Error(
        `Unsupported audio format: ${bits}-bit. Only 8, 16, 24 and 32-bit WAV files are supported.`,
      );
  }
}

/** Turns a PCM WAV file into the 16-bit samples, name and metadata a device upload sends. */
export async function prepareWavUpload(
  file: WavSource,
  nameOverride: string | undefined,
  readTngeMetadata: TngeMetadataReader,
): Promise<PreparedWavUpload> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const header = parseWavFile(bytes);
  if (!header) throw new Error('Invalid WAV file');
  const raw = extractWavPcm(bytes, header);
  if (!raw) throw new Error('Failed to extract PCM data');
  const pcm = toS16(raw, header.bitsPerSample);
  const name = truncateName(stripSlotPrefix(nameOverride ?? sanitiseDeviceFileName(file.name)));
  let tnge: SampleMetadata | null = null;
  try {
    tnge = await readTngeMetadata(bytes);
  } catch (error) {
    console.warn('[uploadFile] Could not read TNGE metadata:', error);
  }
  const fields = { name, channels: header.channels, samplerate: header.sampleRate, format: 's16' };
  return {
    pcm,
    name,
    channels: header.channels,
    samplerate: header.sampleRate,
    metadata: mergeUploadMetadata(tnge, fields),
  };
}
