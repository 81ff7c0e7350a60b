import { describe, expect, it } from 'vitest';
import { convertForImport } from './importConversion';
import { detectPatchFormat, sniffPatchFormat } from './patchFormats';
import { fixture, linearResampler } from './testing/fixtures';

/** Deterministic byte damage: overwrites, cuts and 32-bit size fields set to extremes. */
function* damaged(bytes: Uint8Array, seed: number, count: number): Generator<Uint8Array> {
  let state = seed;
  const next = (limit: number) => {
    state = (state * 1103515245 + 12345) >>> 0;
    return state % Math.max(1, limit);
  };
  for (let i = 0; i < count; i++) {
    const copy = bytes.slice(0, i % 5 === 4 ? next(bytes.length) : bytes.length);
    const edits = 1 + next(8);
    for (let e = 0; e < edits && copy.length > 0; e++) {
      const at = next(copy.length);
      if (e % 2 === 0) copy[at] = next(256);
      else
        new DataView(copy.buffer).setUint32(
          Math.min(at, Math.max(0, copy.length - 4)),
          [0, 0xffffffff, 0x7fffffff, 1][next(4)],
          next(2) === 0,
        );
    }
    yield copy;
  }
}

describe('hostile inputs', () => {
  it.each([
    'op1_drum_mono.aif',
    'op1_sampler_stereo_sowt.aif',
    'opxy_multisampler.zip',
    'opxy_drum.zip',
    'sfz_piano.zip',
    'tnge_multi.wav',
    'wav_bundle.zip',
  ])('damaged copies of %s are answered, never thrown', async (name) => {
    const original = fixture(name);
    let seed = 7;
    for (const char of name) seed = (seed * 31 + char.charCodeAt(0)) >>> 0;
    for (const bytes of damaged(original, seed, 60)) {
      expect(() => detectPatchFormat(bytes)).not.toThrow();
      expect(() => sniffPatchFormat(bytes)).not.toThrow();
      const result = await convertForImport(bytes, linearResampler());
      expect(['passthrough', 'converted', 'error']).toContain(result.kind);
      if (result.kind === 'error') expect(result.message.length).toBeGreaterThan(0);
    }
  });
});
