// Turning audio files into pack samples: which files an import accepts, reading a pack
// ZIP (or any ZIP of audio) without letting it inflate past the pack size cap, and
// converting every file to a 16-bit PCM WAV.
import {
  type AudioBufferLike,
  type AudioInputPlatform,
  audioInputAsPcm16Wav,
  AudioInputError,
  buildPcm16Wav,
  fileExtension,
  isAudioFileName,
  type LeftOutFile,
  pagePlatform,
  resampleLinear,
  stripAudioExtension,
} from '../../audio';
import {
  BoundedZip,
  decodeUtf8Strict,
  errorText,
  parseBoundedJson,
  ZipReadError,
  type ZipReadStats,
} from '../../core';
import { checkSoundValues, lengthRefusal, modelValues } from '../../device';
import { isMidiNote } from '../convert/regionRanges';
import { packLog } from '../../library';

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export const MAX_IMPORT_FILES = 500;
export const MAX_PACK_BYTES = 2 * 1024 * 1024 * 1024;
export const IMPORT_BATCH_SIZE = 25;

/** A file an import takes: what the audio input reads. */
export function isPackAudioFile(name: string): boolean {
  return isAudioFileName(name);
}

function lastSegment(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
}

export function packDisplayName(fileName: string): string {
  return stripAudioExtension(lastSegment(fileName));
}

export interface ImportSource {
  path: string;
  displayName: string;
  originalName: string;
  rootNote?: number;
  load(): Promise<Uint8Array>;
}

/** Archives a pack ZIP may carry inside it: never opened, so named among the files left out. */
const NESTED_ARCHIVE = /\.(zip|tar|tgz|gz|bz2|xz|7z|rar|pak|ppak)$/i;
export const NESTED_ARCHIVE_REASON =
  'An archive inside the zip is not opened. Unpack it and import its audio on its own.';

/** Files of a ZIP a user put there, not those an archiver adds (resource forks, dot-files). */
const isUserFile = (path: string) =>
  !path.startsWith('__MACOSX/') && !lastSegment(path).startsWith('.');

/** The manifest is small; no real pack's manifest comes near this. */
const MANIFEST_BYTES = 16 * 1024 * 1024;

/**
 * The text for a pack ZIP, or one of its members, that the reader refused. `cap` is the pack
 * cap; `whole` says the refusal stops the import before anything is stored.
 */
function packZipFailure(error: unknown, cap: number, whole: boolean): Error {
  if (!(error instanceof ZipReadError))
    return error instanceof Error ? error : new Error(String(error));
  const outcome = whole ? ' Nothing was imported.' : '';
  switch (error.kind) {
    case 'not-zip':
      return new Error(`That file is not a zip archive.${outcome}`);
    case 'checksum':
      return new Error(
        `That zip is damaged: ${error.member} does not match its checksum.${outcome}`,
      );
    case 'malformed':
      return new Error(
        `That zip is malformed (${error.message}), so it cannot be read safely.${outcome}`,
      );
    case 'unsupported':
      return new Error(`That zip uses a feature that cannot be read (${error.message}).${outcome}`);
    case 'too-large':
      return new Error(
        error.member
          ? `${error.member} would take the pack past ${cap} bytes.${outcome}`
          : `That zip lists more files than any pack holds.${outcome}`,
      );
    default:
      return new Error(
        `That zip is incomplete or damaged (${error.message}). Download or copy it again.${outcome}`,
      );
  }
}

/** What reading a pack ZIP cost: bytes inflated and allocated so far, for tests and fuzzing. */
export type PackZipStats = ZipReadStats;

/**
 * Sources of a ZIP: the files its manifest lists, in manifest order, or else every audio
 * file in path order; and the archives inside it, left out by name. Nothing but the
 * manifest is inflated here; each source's `load` checks
 * the entry's declared size and the total loaded so far against the pack cap first, stops an
 * entry that inflates past its declared size, and checks its CRC-32. A manifest that lists
 * one file twice is refused: it would make the import convert the same audio again and again.
 */
export function readPackZip(
  bytes: Uint8Array,
  cap = MAX_PACK_BYTES,
  stats?: PackZipStats,
): {
  packName: string | null;
  sources: ImportSource[];
  leftOut: LeftOutFile[];
} {
  let zip: BoundedZip;
  try {
    zip = BoundedZip.open(bytes, { entry: cap, total: cap });
  } catch (error) {
    throw packZipFailure(error, cap, true);
  }
  const track = () => {
    zip.reportTo(stats);
  };
  const leftOut = zip.files
    .map((entry) => entry.name)
    .filter((p) => isUserFile(p) && NESTED_ARCHIVE.test(p))
    .sort((a, b) => a.localeCompare(b))
    .map((filename) => ({ filename, reason: NESTED_ARCHIVE_REASON }));
  const lookup = (path: string) =>
    [path, path.replace(/^\/+/, ''), `/${path.replace(/^\/+/, '')}`].find(
      (p) => zip.has(p) && !p.endsWith('/'),
    );

  const source = (path: string, displayName: string, rootNote?: number): ImportSource => ({
    path,
    displayName,
    originalName: lastSegment(path),
    ...(rootNote !== undefined ? { rootNote } : {}),
    async load() {
      try {
        return zip.read(path, cap);
      } catch (error) {
        throw packZipFailure(error, cap, false);
      } finally {
        track();
      }
    },
  });

  const manifestPath = lookup('manifest.json');
  if (manifestPath) {
    let manifest: { name?: string; samples: ManifestEntry[] } | null = null;
    try {
      manifest = readManifest(zip, manifestPath);
    } catch (error) {
      packLog('warn', `Zip manifest unreadable, falling back to loose import: ${errorText(error)}`);
    } finally {
      track();
    }
    if (manifest) {
      const listed = new Set<string>();
      const sources = manifest.samples.flatMap((entry) => {
        const path =
          typeof entry.file === 'string' && isPackAudioFile(entry.file)
            ? lookup(entry.file)
            : undefined;
        if (!path) return [];
        if (listed.has(path)) {
          throw new Error(
            `This pack's manifest lists ${path} more than once, so the pack is damaged. Nothing was imported.`,
          );
        }
        listed.add(path);
        const named = typeof entry.name === 'string' ? entry.name.trim() : '';
        // A root note is a MIDI note like any other: anything else is left out, not stored.
        const rootNote = isMidiNote(entry.rootNote) ? entry.rootNote : undefined;
        if (entry.rootNote !== undefined && rootNote === undefined) {
          packLog('warn', `Manifest root note of ${path} is not a MIDI note 0-127; left out`);
        }
        return [source(path, named || packDisplayName(path), rootNote)];
      });
      if (sources.length > 0) {
        return { packName: manifest.name?.trim() || null, sources, leftOut };
      }
    }
  }
  const loose = zip.files
    .map((entry) => entry.name)
    .filter((p) => isUserFile(p) && isPackAudioFile(p))
    .sort((a, b) => a.localeCompare(b))
    .map((p) => source(p, packDisplayName(p)));
  return { packName: null, sources: loose, leftOut };
}

interface ManifestEntry {
  file?: unknown;
  name?: unknown;
  rootNote?: unknown;
}

// The manifest is small, but it is read through the same bounded reader as the audio, and
// its text is scanned for depth before the parser sees it.
function readManifest(zip: BoundedZip, path: string): { name?: string; samples: ManifestEntry[] } {
  const parsed = parseBoundedJson(decodeUtf8Strict(zip.read(path, MANIFEST_BYTES)));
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
  /** The root note the file carries ("smpl", then its device record). */
  rootNote?: number;
}

export type AudioDecoder = (bytes: Uint8Array) => Promise<AudioBufferLike>;

/**
 * A file as a pack sample: a 16-bit PCM WAV at its own rate, at most two channels (read by the
 * audio input). Throws `AudioInputError` with the reason when the file cannot be used. A test
 * may give the platform's decoder.
 */
export async function readPackWav(
  bytes: Uint8Array,
  fileName: string,
  decode?: AudioDecoder,
): Promise<PackWav> {
  const platform: AudioInputPlatform = decode
    ? { decodeAt: (b) => decode(b), resample: async (c, f, t) => resampleLinear(c, f, t) }
    : pagePlatform;
  const { wav, sampleRate, channels, facts } = await audioInputAsPcm16Wav(bytes, fileName, {
    platform,
  });
  // a sample no device can play is no sample of a pack: said now, not at the push
  const any = modelValues(null);
  const fit = [
    ...checkSoundValues({ channels, samplerate: sampleRate }, any).refused,
    lengthRefusal((wav.length - 44) / (2 * channels) / sampleRate, any),
  ].filter((clause) => clause !== null);
  if (fit.length > 0) throw new AudioInputError(fileName, `${capitalise(fit.join('; '))}.`);
  const bits = facts.bitDepth;
  const sourceLabel =
    facts.container !== 'wav'
      ? `${fileName} (converted from ${fileExtension(fileName).toUpperCase() || facts.container.toUpperCase()})`
      : bits === 16 && !facts.isFloat
        ? fileName
        : `${fileName} (converted from ${bits}-bit)`;
  return {
    wav,
    sampleRate,
    channels,
    sourceLabel,
    ...(facts.rootNote !== null ? { rootNote: facts.rootNote } : {}),
  };
}

/** `readPackWav`, or null (logged) for a file it cannot use. */
export async function decodeToPackWav(
  bytes: Uint8Array,
  fileName: string,
  decode?: AudioDecoder,
): Promise<PackWav | null> {
  if (!isPackAudioFile(fileName)) return null;
  try {
    return await readPackWav(bytes, fileName, decode);
  } catch (error) {
    packLog('warn', `Could not decode ${fileName}: ${errorText(error)}`);
    return null;
  }
}
