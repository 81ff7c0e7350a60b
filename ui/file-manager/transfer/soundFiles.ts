// Turning device sounds into files for the user: the WAV in the sound's own sample format,
// safe and unique file names, and the uncompressed ZIP of a selection.
import { buildPcmWav } from '../../audio';
import { safeFileBaseName } from '../../core';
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
