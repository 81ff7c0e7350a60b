import { describe, expect, it } from 'vitest';
import { zipSync, strToU8 } from 'fflate';
import { sfzCodec } from './sfzCodec';
import type { Patch, PatchRegion } from './patchModel';
import { writeWavAsset } from './wavAsset';
import { fixture, makeAsset } from './testing/fixtures';

function parse(bytes: Uint8Array): Patch {
  const result = sfzCodec.parse!(bytes);
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

const audio = (r: PatchRegion) => (r.source.kind === 'detached' ? r.source.asset : undefined);
const wav = writeWavAsset(makeAsset(1, 10, 44100));
const instrument = (text: string, files: Record<string, Uint8Array> = { 'a.wav': wav }) =>
  zipSync({ 'x.SFZ': strToU8(text), ...files });

describe('sfzCodec', () => {
  it('reads the piano: headers inherited, names with blanks, backslash paths, missing samples', () => {
    const piano = parse(fixture('sfz_piano.zip'));
    expect(piano).toEqual(expect.objectContaining({ kind: 'multisample', sourceFormat: 'sfz' }));
    expect(piano.sourceDevice).toBeUndefined();
    expect(piano.name).toBeUndefined();
    const rows = piano.regions.map((r) => ({
      slot: r.slot,
      keys: [r.loKey, r.hiKey, r.rootNote],
      mode: r.playmode,
      vel: [r.loVel, r.hiVel],
      gain: r.gain,
      pan: r.pan,
      tune: r.tune,
      pitch: r.pitch,
      loop: r.loop,
      shape: [audio(r)?.channels.length, audio(r)?.frameCount],
    }));
    // The region without a sample takes no slot; the one whose sample is missing does.
    expect(rows).toEqual([
      {
        slot: 0,
        keys: [60, 64, 62],
        mode: 'oneshot',
        vel: [1, 127],
        gain: -6,
        pan: -0.5,
        tune: undefined,
        pitch: undefined,
        loop: undefined,
        shape: [1, 1000],
      },
      {
        slot: 1,
        keys: [65, 65, 65],
        mode: 'oneshot',
        vel: [1, 127],
        gain: -6,
        pan: undefined,
        tune: 12,
        pitch: undefined,
        loop: undefined,
        shape: [1, 1000],
      },
      {
        slot: 3,
        keys: [72, 72, 72],
        mode: 'loop',
        vel: [undefined, undefined],
        gain: -6,
        pan: undefined,
        tune: undefined,
        pitch: -12,
        loop: { start: 100, end: 900, enabled: true },
        shape: [2, 1000],
      },
    ]);
  });

  it.each([
    [
      'one region is a sampler with full-range defaults',
      '<region> sample=a.wav',
      { kind: 'sampler', region: { rootNote: 60, loKey: 0, hiKey: 127, playmode: 'key' } },
    ],
    [
      'unreadable notes fall back',
      '<region> sample=a.wav key=h9 pitch_keycenter=zz',
      { kind: 'sampler', region: { rootNote: 60, loKey: 0, hiKey: 127 } },
    ],
    ['pan is clamped', '<region> sample=a.wav pan=250', { kind: 'sampler', region: { pan: 1 } }],
    [
      'loop points need a looping mode',
      '<region> sample=a.wav loop_start=1 loop_end=5',
      { kind: 'sampler', region: { loop: undefined } },
    ],
    [
      'loop_sustain loops',
      '<region> sample=a.wav loop_mode=loop_sustain loop_start=1 loop_end=5',
      { kind: 'sampler', region: { playmode: 'loop', loop: { start: 1, end: 5, enabled: true } } },
    ],
    [
      'a new group replaces the old one',
      '<group> lovel=5 <group> hivel=9 <region> sample=a.wav',
      { kind: 'sampler', region: { loVel: undefined, hiVel: 9 } },
    ],
    [
      'region opcodes override group and global',
      '<global> key=40 <group> key=50 <region> sample=a.wav key=c4',
      { kind: 'sampler', region: { rootNote: 60 } },
    ],
  ])('%s', (_, text, expected) => {
    const patch = parse(instrument(text));
    expect(patch.kind).toBe(expected.kind);
    for (const [key, value] of Object.entries(expected.region)) {
      expect(patch.regions[0][key as keyof PatchRegion], key).toEqual(value);
    }
  });

  it('finds samples by exact name, by slashed path and by last path part', () => {
    const text =
      '<region> sample=dir\\one.wav <region> sample=deep/path/two.wav <region> sample=three.wav';
    const patch = parse(instrument(text, { 'dir/one.wav': wav, 'two.wav': wav, 'three.wav': wav }));
    expect(patch.regions.map((r) => r.slot)).toEqual([0, 1, 2]);
  });

  it.each([
    ['no .sfz entry', zipSync({ 'a.wav': wav }), 'no .sfz file in the archive'],
    [
      'no usable region',
      instrument('<region> sample=missing.wav <region> key=1'),
      'SFZ has no usable regions',
    ],
    [
      'a broken sample',
      instrument('<region> sample=a.wav', { 'a.wav': strToU8('RIFF') }),
      'SFZ has no usable regions',
    ],
    [
      'a damaged archive',
      strToU8('PK not really a zip at all'),
      'SFZ unzip failed: no end of central directory (not a ZIP archive)',
    ],
  ])('refuses %s', (_, bytes, error) => {
    expect(sfzCodec.parse!(bytes)).toEqual({ ok: false, errors: [error] });
  });

  it('recognises archives holding a .sfz entry, any case', () => {
    expect(sfzCodec.sniff(fixture('sfz_piano.zip'))).toBe(true);
    expect(sfzCodec.sniff(instrument(''))).toBe(true);
    expect(sfzCodec.sniff(fixture('opxy_drum.zip'))).toBe(false);
    expect(sfzCodec.sniff(fixture('plain.wav'))).toBe(false);
  });
});
