import { describe, expect, it } from 'vitest';
import { zipSync, strToU8 } from 'fflate';
import { opxyPresetCodec } from './opxyPreset';
import type { Patch, PatchRegion } from './patchModel';
import { writeWavAsset } from './wavAsset';
import { fixture, makeAsset } from './testing/fixtures';

function parse(bytes: Uint8Array): Patch {
  const result = opxyPresetCodec.parse!(bytes);
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

const frames = (r: PatchRegion) => (r.source.kind === 'detached' ? r.source.asset.frameCount : -1);
const wav = writeWavAsset(makeAsset(1, 10, 44100));

/** A preset of one region record laid over a readable sample. */
function preset(type: string, fields: Record<string, unknown>): Uint8Array {
  const patch = { platform: 'OP-XY', type, regions: [{ sample: 's.wav', ...fields }] };
  return zipSync({ 'patch.json': strToU8(JSON.stringify(patch)), 's.wav': wav });
}

describe('opxyPresetCodec', () => {
  it('reads a drum kit: slots from keys, sub-path samples, volume in dB', () => {
    const kit = parse(fixture('opxy_drum.zip'));
    expect(kit).toMatchObject({
      kind: 'drum',
      sourceFormat: 'opxy-preset',
      sourceDevice: 'op-xy',
      name: 'xy kit',
    });
    expect(kit.regions).toHaveLength(24);
    expect(kit.regions.map((r) => r.slot)).toEqual(Array.from({ length: 24 }, (_, i) => i));
    expect(kit.regions.map((r) => r.rootNote)).toEqual(
      Array.from({ length: 24 }, (_, i) => 53 + i),
    );
    expect(kit.regions.map((r) => r.playmode).slice(0, 3)).toEqual(['loop', 'oneshot', 'oneshot']);
    expect(kit.regions.every((r) => r.gain === 0 && r.reverse === false && frames(r) === 441)).toBe(
      true,
    );
  });

  it('reads a multisampler, skipping a missing sample but keeping its slot', () => {
    const multi = parse(fixture('opxy_multisampler.zip'));
    expect(multi.kind).toBe('multisample');
    expect(
      multi.regions.map((r) => [
        r.slot,
        r.rootNote,
        r.loKey,
        r.hiKey,
        r.playmode,
        r.gain,
        frames(r),
      ]),
    ).toEqual([
      [0, 48, 53, 53, 'key', 0, 441],
      [2, 67, 65, 70, 'oneshot', -3, 882],
      [3, 53, 53, 53, 'key', 0, 441],
    ]);
    expect(
      multi.regions[1].source.kind === 'detached' && multi.regions[1].source.asset.sampleRate,
    ).toBe(48000);
  });

  it('reads a sampler with its loop', () => {
    const one = parse(fixture('opxy_sampler.zip'));
    expect(one.kind).toBe('sampler');
    expect(one.regions[0]).toMatchObject({
      slot: 0,
      rootNote: 57,
      loKey: 0,
      hiKey: 127,
      loop: { start: 100, end: 400, enabled: true },
    });
  });

  it.each([
    ['drum', { lokey: 55 }, { slot: 2, rootNote: 55, loKey: 55, hiKey: 55, playmode: 'oneshot' }],
    ['drum', { lokey: 40 }, { slot: 0, rootNote: 40 }],
    ['drum', { volume: 8192 }, { gain: 20 * Math.log10(0.5) }],
    ['drum', { volume: 0, gain: 5 }, { gain: 0 }],
    ['drum', { playmode: 'gate', reverse: 'yes' }, { playmode: 'gate', reverse: false }],
    [
      'sampler',
      { reverse: true, pitch: 3, gain: 2 },
      { reverse: true, pitch: 3, gain: 2, playmode: 'key' },
    ],
    ['multisampler', { 'pitch.keycenter': 48 }, { rootNote: 48, loKey: 53, hiKey: 53 }],
    ['multisampler', {}, { rootNote: 53, loKey: 53, hiKey: 53 }],
    ['multisampler', { playmode: 'legato' }, { playmode: 'oneshot' }],
    ['multisampler', { 'loop.start': 5, 'loop.end': 5 }, { loop: undefined }],
    [
      'multisampler',
      { 'loop.start': 1, 'loop.end': 5, 'loop.enabled': 1 },
      { loop: { start: 1, end: 5, enabled: false } },
    ],
  ])('a %s region %j reads as %j', (type, fields, expected) => {
    const [region] = parse(preset(type, fields)).regions;
    for (const [key, value] of Object.entries(expected)) {
      if (typeof value === 'number')
        expect(region[key as keyof PatchRegion], key).toBeCloseTo(value, 9);
      else expect(region[key as keyof PatchRegion], key).toEqual(value);
    }
  });

  it.each([
    [
      'a wavetable preset',
      fixture('opxy_wavetable.zip'),
      "OP-XY 'wavetable' is a synth-engine preset, not sample-based; only drum/sampler/multisampler convert",
    ],
    [
      'a preset without a type',
      zipSync({ 'patch.json': strToU8('{"platform":"OP-XY"}') }),
      "OP-XY 'unknown' is a synth-engine preset, not sample-based; only drum/sampler/multisampler convert",
    ],
    ['an archive without patch.json', zipSync({ 'a.wav': wav }), 'OP-XY preset has no patch.json'],
    [
      'broken JSON',
      zipSync({ 'patch.json': strToU8('{"platform":') }),
      'patch.json parse failed: ',
    ],
    [
      'no readable sample',
      preset('drum', { sample: 'nowhere.wav' }),
      'OP-XY preset has no usable regions',
    ],
    ['a damaged archive', fixture('opxy_drum.zip').subarray(0, 300), 'OP-XY unzip failed: '],
  ])('refuses %s', (_, bytes, error) => {
    const result = opxyPresetCodec.parse!(bytes);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.errors[0].startsWith(error)).toBe(true);
  });

  it('recognises only OP-XY records', () => {
    expect(opxyPresetCodec.sniff(fixture('opxy_drum.zip'))).toBe(true);
    expect(opxyPresetCodec.sniff(fixture('opxy_wavetable.zip'))).toBe(true);
    expect(opxyPresetCodec.sniff(zipSync({ 'patch.json': strToU8('{"platform":"OP-Z"}') }))).toBe(
      false,
    );
    expect(
      opxyPresetCodec.sniff(zipSync({ 'x/patch.json': strToU8('{"platform":"OP-XY"}') })),
    ).toBe(false);
    expect(opxyPresetCodec.sniff(fixture('sfz_piano.zip'))).toBe(false);
    expect(opxyPresetCodec.sniff(fixture('plain.wav'))).toBe(false);
  });
});
