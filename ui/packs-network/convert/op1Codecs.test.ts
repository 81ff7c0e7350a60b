import { describe, expect, it } from 'vitest';
import { extractOp1Json, op1DrumCodec, op1SynthCodec, readOp1Json } from './op1Codecs';
import { resolveRegionAudio } from './planarAudio';
import type { Patch } from './patchModel';
import { fixture } from './testing/fixtures';

const text = (value: string) => new TextEncoder().encode(value);

function parse(codec: typeof op1DrumCodec, name: string): Patch {
  const result = codec.parse!(fixture(name));
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

describe('extractOp1Json', () => {
  it.each([
    ['leading text', 'op-1\u0001junk {"type":"drum"}\u0000\u0000', { type: 'drum' }],
    [
      'a control character inside a string',
      '{"name":"a\u0007b","type":"sampler"}',
      { name: 'ab', type: 'sampler' },
    ],
    [
      'braces and escaped quotes in strings',
      '{"n":"} {\\"}","k":{"x":1}} trailing }',
      { n: '} {"}', k: { x: 1 } },
    ],
  ])('finds the record behind %s', (_, body, record) => {
    expect(extractOp1Json([{ signature: 'op-1', bytes: text(body) }])).toEqual(record);
  });

  it.each([
    ['no op-1 chunk', [{ signature: 'other', bytes: text('{"type":"drum"}') }]],
    ['no brace', [{ signature: 'op-1', bytes: text('nothing here') }]],
    ['no closing brace', [{ signature: 'op-1', bytes: text('{"type":"drum"') }]],
    ['broken JSON', [{ signature: 'op-1', bytes: text('{"type" "drum"}') }]],
    ['an array', [{ signature: 'op-1', bytes: text('{') }]],
  ])('gives nothing for %s', (_, chunks) => {
    expect(extractOp1Json(chunks)).toBeUndefined();
  });

  it('uses the first op-1 chunk and reads through the AIFF', () => {
    const chunks = [
      { signature: 'op-1', bytes: text('{"type":"drum"}') },
      { signature: 'op-1', bytes: text('{"type":"sampler"}') },
    ];
    expect(extractOp1Json(chunks)).toEqual({ type: 'drum' });
    expect(readOp1Json(fixture('op1_sampler_mono.aif'))?.base_freq).toBe(261.63);
    expect(readOp1Json(fixture('plain.aif'))).toBeUndefined();
    expect(readOp1Json(text('FORM not really'))).toBeUndefined();
  });
});

describe('op1DrumCodec', () => {
  it('reads slices of the shared buffer with their pad settings', () => {
    const kit = parse(op1DrumCodec, 'op1_drum_mono.aif');
    expect(kit).toMatchObject({
      kind: 'drum',
      sourceFormat: 'op1-drum',
      sourceDevice: 'op-1',
      name: 'boomkit',
    });
    expect(kit.sharedBuffers?.map((b) => [b.id, b.asset.frameCount])).toEqual([
      ['op1-buffer', 30000],
    ]);
    const summary = kit.regions.map((r) => ({
      slot: r.slot,
      frames: r.source.kind === 'shared' ? [r.source.startFrame, r.source.endFrame] : null,
      root: r.rootNote,
      mode: r.playmode,
      reverse: r.reverse,
      pan: r.pan,
      pitch: r.pitch,
      volume: r.raw?.volume,
    }));
    // Slot 0 has start = end and is skipped; slot 3 spans 40,579,812 units = 10,000 frames.
    expect(summary).toEqual([
      {
        slot: 1,
        frames: [10000, 15000],
        root: 61,
        mode: 'gate',
        reverse: true,
        pan: -1,
        pitch: 2,
        volume: 8192,
      },
      {
        slot: 2,
        frames: [15000, 22050],
        root: 62,
        mode: 'loop',
        reverse: false,
        pan: 0,
        pitch: 0,
        volume: 8192,
      },
      {
        slot: 3,
        frames: [0, 10000],
        root: 63,
        mode: 'oneshot',
        reverse: false,
        pan: 0,
        pitch: 0,
        volume: 8192,
      },
    ]);
    expect(resolveRegionAudio(kit, kit.regions[2])?.frameCount).toBe(10000);
    expect(kit.raw?.op1?.type).toBe('drum');
  });

  it('scales stereo kits over 20 s and names the OP-1 Field', () => {
    const kit = parse(op1DrumCodec, 'op1_drum_stereo_sowt.aif');
    expect(kit.sourceDevice).toBe('op-1-field');
    expect(
      kit.regions.map((r) =>
        r.source.kind === 'shared' ? [r.slot, r.source.startFrame, r.source.endFrame] : null,
      ),
    ).toEqual([
      [0, 0, 4410],
      [5, 4410, 8820],
    ]);
  });

  it.each([
    ['op1_drum_empty.aif', 'OP-1 drum kit has no usable slices'],
    ['op1_sampler_mono.aif', 'not an OP-1 drum kit (no op-1 drum JSON)'],
    ['plain.aif', 'not an OP-1 drum kit (no op-1 drum JSON)'],
    ['op1_sampler_ulaw.aif', "AIFF parse failed: unsupported AIFF-C compression type 'ulaw'"],
    ['plain.wav', 'AIFF parse failed: not an AIFF (no FORM)'],
  ])('answers %s with a failure', (name, error) => {
    expect(op1DrumCodec.parse!(fixture(name))).toEqual({ ok: false, errors: [error] });
  });
});

describe('op1SynthCodec', () => {
  it.each([
    ['op1_sampler_mono.aif', 60, 'op-1', 22050, 44100],
    ['op1_sampler_stereo_sowt.aif', 81, 'op-1-field', 22050, 44100],
    ['op1_sampler_48k_24bit.aif', 60, 'op-1', 4800, 48000],
  ])('reads %s with root note %d', (name, root, device, frames, rate) => {
    const patch = parse(op1SynthCodec, name);
    expect(patch).toMatchObject({
      kind: 'sampler',
      sourceFormat: 'op1-synth',
      sourceDevice: device,
      name: 'keys',
    });
    expect(patch.regions).toHaveLength(1);
    expect(patch.regions[0]).toMatchObject({
      slot: 0,
      rootNote: root,
      loKey: 0,
      hiKey: 127,
      playmode: 'key',
    });
    const asset = resolveRegionAudio(patch, patch.regions[0]);
    expect([asset?.frameCount, asset?.sampleRate]).toEqual([frames, rate]);
  });

  it('refuses other records', () => {
    const error = 'not an OP-1 sampler patch (op-1 JSON type is not "sampler")';
    for (const name of ['op1_synth_fm.aif', 'op1_drum_mono.aif', 'plain.aif']) {
      expect(op1SynthCodec.parse!(fixture(name))).toEqual({ ok: false, errors: [error] });
    }
  });

  it('recognises each kind only by its own codec', () => {
    const table = [
      'op1_drum_mono.aif',
      'op1_sampler_mono.aif',
      'op1_synth_fm.aif',
      'plain.aif',
      'plain.wav',
    ].map((name) => [name, op1DrumCodec.sniff(fixture(name)), op1SynthCodec.sniff(fixture(name))]);
    expect(table).toEqual([
      ['op1_drum_mono.aif', true, false],
      ['op1_sampler_mono.aif', false, true],
      ['op1_synth_fm.aif', false, false],
      ['plain.aif', false, false],
      ['plain.wav', false, false],
    ]);
  });
});
