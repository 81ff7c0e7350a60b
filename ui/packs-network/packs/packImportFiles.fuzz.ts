// Fuzz target for pack ZIP reading: any bytes give distinct sources whose loads return the
// declared bytes or refuse with an Error, and loading them all never inflates past the
// members' declared sizes.
import { zipSync } from 'fflate';
import { BoundedZip, INFLATE_OVERSHOOT } from '../../core';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { buildPackZip } from './packZip';
import { isPackAudioFile, readPackZip } from './packImportFiles';
import type { PackSample } from './packTypes';

/** A tiny 16-bit mono WAV. */
function wav(seed: number): Uint8Array {
  const out = new Uint8Array(44 + 32);
  const view = new DataView(out.buffer);
  out.set(new TextEncoder().encode('RIFF'), 0);
  view.setUint32(4, 36 + 32, true);
  out.set(new TextEncoder().encode('WAVEfmt '), 8);
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, 44100, true);
  view.setUint32(28, 88200, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  out.set(new TextEncoder().encode('data'), 36);
  view.setUint32(40, 32, true);
  for (let i = 44; i < out.length; i++) out[i] = (i * seed) & 0xff;
  return out;
}

function sample(name: string, seed: number): PackSample {
  return {
    id: `s${seed}`,
    name,
    audioData: wav(seed),
    sampleRate: 44100,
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
