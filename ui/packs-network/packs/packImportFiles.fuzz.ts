// Fuzz target for pack ZIP reading: any bytes give distinct sources whose loads return the
// declared bytes or refuse with an Error, and loading them all never inflates past the
// members' declared sizes.
import { zipSync } from 'fflate';
import { BoundedZip, INFLATE_OVERSHOOT } from '../../core';
import { wavOf } from '../../testing/archives/hostileArchives';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { buildPackZip, type PackSample } from '../../library';
import { isPackAudioFile, readPackZip } from './packImportFiles';

/** A tiny 16-bit mono WAV. */
const wav = (seed: number) => wavOf(Uint8Array.from({ length: 32 }, (_, i) => (i * seed) & 0xff));

function sample(name: string, seed: number): PackSample {
  return {
    id: `s${seed}`,
    name,
    audioData: wav(seed),
    sampleRate: 46875,
    bitDepth: 16,
    channels: 1,
    rootNote: 60,
  };
}

function inflationBound(input: Uint8Array): number {
  try {
    return BoundedZip.open(input).files.reduce(
      (sum, entry) => sum + entry.size + INFLATE_OVERSHOOT,
      0,
    );
  } catch {
    return 0;
  }
}

export const fuzzTarget: FuzzTarget = {
  name: 'pack-zip',
  seeds: () => [
    buildPackZip(
      {
        id: 'p',
        name: 'Kit',
        createdAt: 1,
        modifiedAt: 1,
        samples: [sample('Kick', 3), sample('Hat', 5)],
      },
      Date.UTC(2026, 0, 1),
      '',
    ).bytes,
    zipSync({ 'loose/a.wav': wav(7), 'b.WAV': [wav(9), { level: 0 }] }),
  ],
  async check(input) {
    let read;
    const stats = { inflatedBytes: 0 };
    try {
      read = readPackZip(input, 1024 * 1024, stats);
    } catch (error) {
      if (error instanceof Error && error.message.length > 0) return;
      throw error;
    }
    const paths = read.sources.map((source) => source.path);
    if (new Set(paths).size !== paths.length) throw new Error('a member is imported twice');
    for (const source of read.sources) {
      if (!isPackAudioFile(source.path)) throw new Error(`${source.path} is not audio`);
      try {
        await source.load();
      } catch (error) {
        if (!(error instanceof Error)) throw error;
      }
    }
    const bound = inflationBound(input);
    if (stats.inflatedBytes > bound) {
      throw new Error(`inflated ${stats.inflatedBytes} bytes, bound ${bound}`);
    }
  },
};
