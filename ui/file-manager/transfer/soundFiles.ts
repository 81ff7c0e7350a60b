// Turning device sounds into files for the user: the WAV in the sound's own sample format,
// safe and unique file names, and the uncompressed ZIP of a selection.
import { zipSync } from 'fflate';
import { buildPcmWav } from '../../audio';
import type { SampleMetadata } from '../../device';

const DEFAULT_RATE = 44_100;

interface SampleLayout {
  bits: number;
  float: boolean;
}

// Sample formats a WAV can hold byte for byte. A device format outside this list is refused
// rather than written under a header that would misdescribe its bytes.
const WAV_LAYOUTS: Record<string, SampleLayout> = {
  u8: { bits: 8, float: false },
  s16: { bits: 16, float: false },
  s24: { bits: 24, float: false },
  s32: { bits: 32, float: false },
  float: { bits: 32, float: true },
  f32: { bits: 32, float: true },
  f64: { bits: 64, float: true },
};

/** A WAV file of a device sound's raw bytes, its header declaring the sound's real format. */
export function createWavFile(
  pcm: Uint8Array,
  metadata: Pick<SampleMetadata, 'format' | 'samplerate' | 'channels'> | null | undefined,
): Uint8Array {
  const format = metadata?.format || 's16';
  const layout = WAV_LAYOUTS[format];
  if (!layout) throw new Error(`Sample format "${format}" cannot be saved as a WAV file`);
  const rate = metadata?.samplerate || DEFAULT_RATE;
  const channels = metadata?.channels || 1;
  return buildPcmWav(pcm, rate, channels, layout.bits, layout.float);
}

// Characters no common file system takes in a name, and the control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;
const RESERVED = /^(con|prn|aux|nul|com\d|lpt\d)$/i;
const MAX_BASE_LENGTH = 100;

/** A file base name from a device name: no separators or unsafe characters, never empty. */
export function safeFileBaseName(name: string, fallback: string): string {
  let base = name
    .replace(UNSAFE, '_')
    .replace(/^[\s.]+|[\s.]+$/g, '')
    .slice(0, MAX_BASE_LENGTH)
    .trim();
  if (RESERVED.test(base)) base = `${base}_`;
  return base === '' ? fallback : base;
}

/**
 * File names for sounds saved together: each made safe, and a name already taken in the
 * batch (ignoring case, as the user's file system may) gets " (2)", " (3)", … before its
 * extension, so no sound overwrites another.
 */
export function uniqueSoundFileNames(
  sounds: readonly { name: string; slot: number }[],
  extension = 'wav',
): string[] {
  const taken = new Set<string>();
  return sounds.map(({ name, slot }) => {
    const base = safeFileBaseName(name, `sample_${slot}`);
    let candidate = `${base}.${extension}`;
    for (let n = 2; taken.has(candidate.toLowerCase()); n++)
      candidate = `${base} (${n}).${extension}`;
    taken.add(candidate.toLowerCase());
    return candidate;
  });
}

/** An uncompressed ZIP of named files, in the order given. */
export function buildSoundsZip(files: readonly { name: string; data: Uint8Array }[]): Uint8Array {
  const entries: Record<string, [Uint8Array, { level: 0 }]> = {};
  for (const file of files) entries[file.name] = [file.data, { level: 0 }];
  return zipSync(entries);
}
