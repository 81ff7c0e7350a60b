// Turning audio files into pack samples: which files an import accepts, reading a pack
// ZIP (or any ZIP of audio) without letting it inflate past the pack size cap, and
// converting every file to a 16-bit PCM WAV.
import {
  audioContextManager,
  buildPcm16Wav,
  normaliseWavToS16,
  type AudioBufferLike,
} from '../../audio';
import { readAiff } from '../convert/aiffReader';
import { listZipEntries, readZipEntries } from '../convert/boundedZip';
import { startsWithCode } from '../convert/byteFields';
import { errorMessage, packLog } from './packErrors';

export const MAX_IMPORT_FILES = 500;
export const MAX_PACK_BYTES = 2 * 1024 * 1024 * 1024;
export const IMPORT_BATCH_SIZE = 25;

const AUDIO_EXTENSION = /\.(wav|wave|aif|aiff|mp3)$/i;

export function isPackAudioFile(name: string): boolean {
  return AUDIO_EXTENSION.test(name);
}

function lastSegment(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
}

export function packDisplayName(fileName: string): string {
  return lastSegment(fileName).replace(AUDIO_EXTENSION, '');
}

export interface ImportSource {
  path: string;
  displayName: string;
  originalName: string;
  rootNote?: number;
  load(): Promise<Uint8Array>;
}

/**
 * Sources of a ZIP: the files its manifest lists, in manifest order, or else every audio
 * file in path order. Nothing is inflated here; each source's `load` checks the entry's
 * declared size and the total loaded so far against the pack cap first, and stops an
 * entry that inflates past its declared size.
 */
export function readPackZip(
  bytes: Uint8Array,
  cap = MAX_PACK_BYTES,
): {
  packName: string | null;
  sources: ImportSource[];
} {
  const listing = listZipEntries(bytes);
  if (!listing.ok) throw new Error(`That file is not a readable zip: ${listing.error}`);
  const entries = new Map(listing.entries.map((e) => [e.name, e]));
  const lookup = (path: string) =>
    [path, path.replace(/^\/+/, ''), `/${path.replace(/^\/+/, '')}`].find(
      (p) => entries.has(p) && !p.endsWith('/'),
    );

  let loaded = 0;
  const source = (path: string, displayName: string, rootNote?: number): ImportSource => ({
    path,
    displayName,
    originalName: lastSegment(path),
    ...(rootNote !== undefined ? { rootNote } : {}),
    async load() {
      const declared = entries.get(path)!.size;
      if (loaded + declared > cap) {
        throw new Error(`${path} would take the pack past ${cap} bytes`);
      }
      const read = readZipEntries(bytes, (name) => name === path, {
        entry: cap,
        total: cap - loaded,
      });
      if (!read.ok) throw new Error(read.error);
      const data = read.files.get(path)!;
      loaded += data.length;
      return data;
    },
  });

  const manifestPath = lookup('manifest.json');
  if (manifestPath) {
    try {
      const manifest = readManifest(bytes, manifestPath);
      const sources = manifest.samples.flatMap((entry) => {
        const path =
          typeof entry.file === 'string' && isPackAudioFile(entry.file)
            ? lookup(entry.file)
            : undefined;
        if (!path) return [];
        const named = typeof entry.name === 'string' ? entry.name.trim() : '';
        const rootNote = typeof entry.rootNote === 'number' ? entry.rootNote : undefined;
        return [source(path, named || packDisplayName(path), rootNote)];
      });
      if (sources.length > 0) return { packName: manifest.name?.trim() || null, sources };
    } catch (error) {
      packLog(
        'warn',
        `Zip manifest unreadable, falling back to loose import: ${errorMessage(error)}`,
      );
    }
  }
  const loose = [...entries.keys()]
    .filter(
      (p) =>
        !p.endsWith('/') &&
        !p.startsWith('__MACOSX/') &&
        !lastSegment(p).startsWith('.') &&
        isPackAudioFile(p),
    )
    .sort((a, b) => a.localeCompare(b))
    .map((p) => source(p, packDisplayName(p)));
  return { packName: null, sources: loose };
}

interface ManifestEntry {
  file?: unknown;
  name?: unknown;
  rootNote?: unknown;
}

// The manifest is small, but it is read through the same bounded reader as the audio.
function readManifest(
  bytes: Uint8Array,
  path: string,
): { name?: string; samples: ManifestEntry[] } {
  const read = readZipEntries(bytes, (name) => name === path, {
    entry: 16 * 1024 * 1024,
    total: 16 * 1024 * 1024,
  });
  if (!read.ok) throw new Error(read.error);
  const parsed: unknown = JSON.parse(new TextDecoder().decode(read.files.get(path)));
  if (typeof parsed !== 'object' || parsed === null) throw new Error('manifest is not an object');
  const { name, samples } = parsed as { name?: unknown; samples?: unknown };
  if (name !== undefined && name !== null && typeof name !== 'string') {
    throw new Error('manifest name is not text');
  }
  return {
    name: typeof name === 'string' ? name : undefined,
    samples: Array.isArray(samples)
      ? samples.filter((s): s is ManifestEntry => typeof s === 'object' && s !== null)
      : [],
  };
}

/** Decoded audio as a 16-bit PCM WAV, each value clamped and truncated toward zero. */
export function encodeAudioBufferS16(audio: AudioBufferLike): Uint8Array {
  const channels = audio.numberOfChannels;
  const data = Array.from({ length: channels }, (_, c) => audio.getChannelData(c));
  const samples = new Int16Array(audio.length * channels);
  for (let frame = 0; frame < audio.length; frame++) {
    for (let c = 0; c < channels; c++) {
      const v = Math.max(-1, Math.min(1, data[c][frame] ?? 0));
      samples[frame * channels + c] = Math.trunc(v < 0 ? v * 32768 : v * 32767);
    }
  }
  return buildPcm16Wav(samples, audio.sampleRate, channels);
}

export interface PackWav {
  wav: Uint8Array;
  sampleRate: number;
  channels: number;
  sourceLabel: string;
}

export type AudioDecoder = (bytes: Uint8Array) => Promise<AudioBufferLike>;

/** AIFF through the conversion's own reader, at the file's rate. */
function aiffAsBuffer(bytes: Uint8Array): AudioBufferLike {
  const read = readAiff(bytes);
  if (!read.ok) throw new Error(read.errors.join('; '));
  const { channels, sampleRate, frameCount } = read.value.asset;
  return {
    numberOfChannels: channels.length,
    sampleRate,
    length: frameCount,
    duration: frameCount / sampleRate,
    getChannelData: (channel) => channels[channel],
  };
}

// The browser engine's decoder has no AIFF support, so an AIFF it refuses is read by our own.
export const decodeAudioBytes: AudioDecoder = async (bytes) => {
  try {
    return await audioContextManager.decodeAudioData(bytes);
  } catch (error) {
    if (!startsWithCode(bytes, 'FORM')) throw error;
    return aiffAsBuffer(bytes);
  }
};

export async function decodeToPackWav(
  bytes: Uint8Array,
  fileName: string,
  decode: AudioDecoder = decodeAudioBytes,
): Promise<PackWav | null> {
  const extension = AUDIO_EXTENSION.exec(fileName)?.[1].toLowerCase();
  if (!extension) return null;
  try {
    if (extension === 'wav' || extension === 'wave') {
      const wav = normaliseWavToS16(bytes);
      if (!wav) return null;
      const sourceLabel =
        wav.sourceBitDepth === 16
          ? fileName
          : `${fileName} (converted from ${wav.sourceBitDepth}-bit)`;
      return { wav: wav.wav, sampleRate: wav.sampleRate, channels: wav.channels, sourceLabel };
    }
    const wav = normaliseWavToS16(encodeAudioBufferS16(await decode(bytes)));
    if (!wav) return null;
    return {
      wav: wav.wav,
      sampleRate: wav.sampleRate,
      channels: wav.channels,
      sourceLabel: `${fileName} (converted from ${extension.toUpperCase()})`,
    };
  } catch (error) {
    packLog('warn', `Could not decode ${fileName}: ${errorMessage(error)}`);
    return null;
  }
}
