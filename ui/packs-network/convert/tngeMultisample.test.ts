import { describe, expect, it } from 'vitest';
import { buildTngeListChunk, readTngeListChunk, tngeMultisampleCodec } from './tngeMultisample';
import type { AudioAsset, Patch, PatchRegion } from './patchModel';
import { parseWavAsset } from './wavAsset';
import {
  chunk,
  concatBytes,
  fmtChunk,
  dataChunk,
  int16Samples,
  riffWave,
} from '../../audio/testing/riffBuilder';
import {
  detachedRegion as region,
  fixture,
  makeAsset,
  patchOf,
  readWithPythonTnge,
} from './testing/fixtures';
import { readAsDevice } from './testing/deviceChecks';

function write(patch: Patch): Uint8Array {
  const result = tngeMultisampleCodec.serialise!(patch, 'EP-40');
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

function read(bytes: Uint8Array): Patch {
  const result = tngeMultisampleCodec.parse!(bytes);
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

const audioOf = (r: PatchRegion) => (r.source.kind === 'detached' ? r.source.asset : undefined)!;

describe('TNGE multisample writer', () => {
  it('puts a 938-frame guard before the second of two mono zones at 46,875 Hz', async () => {
    const zones = [makeAsset(1, 1000, 46875), makeAsset(1, 1000, 46875, () => -0.5)];
    const bytes = write(
      patchOf([
        region(0, zones[0], { rootNote: 48, loKey: 40, hiKey: 50 }),
        region(1, zones[1], { rootNote: 60 }),
      ]),
    );
    const python = await readAsDevice(bytes);
    expect(python.guard).toBe(938);
    expect(python.frames).toBe(2938);
    expect(python.chunks).toEqual(['fmt ', 'smpl', 'LIST', 'data']);
    expect(python.zones).toEqual([
      {
        'sample.start': 0,
        'sample.end': 1000,
        'sample.lokey': 40,
        'sample.hikey': 50,
        'sound.rootnote': 48,
        'sound.loopstart': -1,
        'sound.loopend': -1,
      },
      {
        'sample.start': 1000,
        'sample.end': 2938,
        'sample.lokey': 60,
        'sample.hikey': 60,
        'sound.rootnote': 60,
        'sound.loopstart': -1,
        'sound.loopend': -1,
      },
    ]);
    expect(python.record).toEqual({
      'sound.playmode': 'key',
      'sound.rootnote': 48,
      'sound.pitch': 0,
      'sound.pan': 0,
      'sound.amplitude': 100,
      'envelope.attack': 0,
      'envelope.release': 15,
      'time.mode': 'off',
      'sample.mode': 'multi',
    });
  });

  it('widens mono zones into both channels when any zone is stereo', async () => {
    const mono = makeAsset(1, 100, 44100, () => 0.25);
    const stereo = makeAsset(2, 100, 44100, (c) => (c ? -0.5 : 0.5));
    const bytes = write(patchOf([region(0, mono), region(1, stereo)]));
    const python = await readAsDevice(bytes);
    expect(python.channels).toBe(2);
    const asset = (parseWavAsset(bytes) as { ok: true; value: { asset: AudioAsset } }).value.asset;
    expect([asset.channels[0][0], asset.channels[1][0]]).toEqual([8192 / 32768, 8192 / 32768]);
    expect(asset.channels[1][asset.frameCount - 1]).toBeCloseTo(-0.5, 4);
  });

  it('writes loops at absolute positions and a single zone without regions', async () => {
    const looped = region(1, makeAsset(1, 500, 46875), {
      loop: { start: 10, end: 400, enabled: true },
      rootNote: 70,
    });
    const off = region(2, makeAsset(1, 500, 46875), {
      loop: { start: 10, end: 400, enabled: false },
    });
    const multi = await readAsDevice(
      write(patchOf([region(0, makeAsset(1, 300, 46875)), looped, off])),
    );
    expect(multi.zones.map((z) => [z['sound.loopstart'], z['sound.loopend']])).toEqual([
      [-1, -1],
      [300 + 938 + 10, 300 + 938 + 400],
      [-1, -1],
    ]);

    const single = await readAsDevice(
      write(
        patchOf(
          [region(0, makeAsset(1, 300, 46875), { rootNote: 65, playmode: 'legato' })],
          'sampler',
        ),
      ),
    );
    expect(single.keys).not.toContain('regions');
    expect(single.record).toMatchObject({
      'sample.mode': 'single',
      'sound.playmode': 'legato',
      'sound.rootnote': 65,
    });
  });

  it.each([
    ['drum', 'loop', 'loop'],
    ['drum', 'gate', 'oneshot'],
    ['multisample', 'legato', 'legato'],
    ['sampler', 'oneshot', 'key'],
  ] as const)(
    'a %s patch whose first zone plays %s is written as %s',
    (kind, playmode, expected) => {
      const bytes = write(
        patchOf(
          [region(0, makeAsset(1, 10, 8000), { playmode }), region(1, makeAsset(1, 10, 8000))],
          kind,
        ),
      );
      expect(readWithPythonTnge(bytes).record['sound.playmode']).toBe(expected);
    },
  );

  it('writes at most 8 zones and skips regions without audio', () => {
    const regions = Array.from({ length: 10 }, (_, i) => region(i, makeAsset(1, 10, 8000)));
    regions[2] = {
      slot: 2,
      source: { kind: 'shared', bufferId: 'none', startFrame: 0, endFrame: 1 },
    };
    const python = readWithPythonTnge(write(patchOf(regions)));
    expect(python.zones).toHaveLength(7);
  });

  it('writes no zone for a region without frames', () => {
    const regions = [
      region(0, makeAsset(1, 0, 8000)),
      region(1, makeAsset(1, 10, 8000)),
      region(2, makeAsset(1, 0, 8000)),
      region(3, makeAsset(1, 12, 8000)),
    ];
    const python = readWithPythonTnge(write(patchOf(regions)));
    expect(python.zones).toHaveLength(2);
    for (const zone of python.zones)
      expect(zone['sample.end']).toBeGreaterThan(zone['sample.start']);
  });

  it.each([
    ['no regions', patchOf([]), 'no audio to serialise'],
    [
      'no resolvable audio',
      patchOf([{ slot: 0, source: { kind: 'shared', bufferId: 'x', startFrame: 0, endFrame: 1 } }]),
      'no audio to serialise',
    ],
    [
      'regions without frames',
      patchOf([region(0, makeAsset(1, 0, 8000))]),
      'no audio to serialise',
    ],
    [
      'mixed rates',
      patchOf([region(0, makeAsset(1, 10, 46875)), region(4, makeAsset(1, 10, 44100))]),
      'TNGE serialise needs one sample rate (region slot 4 is 44100Hz, expected 46875Hz); resample in the fit policy first',
    ],
  ])('fails for %s', (_, patch, error) => {
    expect(tngeMultisampleCodec.serialise!(patch, 'EP-40')).toEqual({ ok: false, errors: [error] });
  });

  it('pads the record chunk to an even length after one NUL', () => {
    for (const name of ['a', 'ab']) {
      const built = buildTngeListChunk({ name });
      const length = new DataView(built.bytes.buffer).getUint32(8, true);
      expect(length).toBe(JSON.stringify({ name }).length + 1);
      expect(built.bytes.length).toBe(12 + length + (length & 1));
      expect(readTngeListChunk(built.bytes)).toEqual({ name });
    }
  });
});

describe('TNGE multisample reader', () => {
  it('reads the generated multisample with guards stripped and loops made relative', () => {
    const patch = read(fixture('tnge_multi.wav'));
    expect(patch).toMatchObject({
      kind: 'multisample',
      sourceFormat: 'tnge-multisample',
      sourceDevice: 'EP-40',
    });
    expect(
      patch.regions.map((r) => [
        r.slot,
        r.rootNote,
        r.loKey,
        r.hiKey,
        r.playmode,
        audioOf(r).frameCount,
      ]),
    ).toEqual([
      [0, 52, 48, 59, 'key', 1000],
      [1, 64, 60, 71, 'key', 1200],
      [2, 76, 72, 83, 'key', 800],
    ]);
    expect(patch.regions[1].loop).toEqual({ start: 100, end: 700, enabled: true });
    expect(patch.regions[0].loop).toBeUndefined();
    expect(audioOf(patch.regions[1]).channels[0][0]).not.toBe(0);
    expect(patch.raw?.tnge?.['sample.mode']).toBe('multi');
  });

  it.each([
    ['tnge_single_legato.wav', 'sampler', 'legato'],
    ['tnge_single_oneshot.wav', 'drum', 'oneshot'],
  ])('reads %s as one %s region', (name, kind, playmode) => {
    const patch = read(fixture(name));
    expect(patch.kind).toBe(kind);
    expect(patch.regions).toHaveLength(1);
    expect(patch.regions[0]).toMatchObject({ slot: 0, rootNote: 64, playmode });
    expect(audioOf(patch.regions[0]).frameCount).toBe(500);
  });

  it('reads back what the writer wrote, without its guards', () => {
    const zones = [
      makeAsset(2, 300, 32000, () => 0.5),
      makeAsset(1, 200, 32000, () => -0.25),
      makeAsset(2, 100, 32000, () => 0.75),
    ];
    const bytes = write(
      patchOf(
        zones.map((asset, i) =>
          region(i, asset, { rootNote: 50 + i, loKey: 50 + i, hiKey: 50 + i }),
        ),
      ),
    );
    const back = read(bytes);
    expect(back.regions.map((r) => audioOf(r).frameCount)).toEqual([300, 200, 100]);
    expect(back.regions.map((r) => r.rootNote)).toEqual([50, 51, 52]);
    expect(audioOf(back.regions[1]).channels[1][0]).toBeCloseTo(-0.25, 4);
  });

  it('never strips a whole silent zone nor more than 50 ms', () => {
    const silent = makeAsset(1, 10, 4000, () => 0);
    const long = makeAsset(1, 800, 4000, (_, f) => (f < 480 ? 0 : 0.5));
    const back = read(
      write(patchOf([region(0, makeAsset(1, 5, 4000)), region(1, silent), region(2, long)])),
    );
    // Guards at 4 kHz are 80 frames; at most 200 frames of silence come off a zone.
    expect(back.regions.map((r) => audioOf(r).frameCount)).toEqual([5, 1, 80 + 800 - 200]);
  });

  it.each([
    ['a plain WAV', fixture('plain.wav'), 'not a TNGE multisample (no TNGE chunk)', false],
    ['an AIFF', fixture('plain.aif'), 'WAV parse failed: not a RIFF/WAVE file', false],
    [
      'a LIST that is not INFO',
      riffWave([
        fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
        chunk({
          id: 'LIST',
          data: concatBytes([
            new TextEncoder().encode('adtlTNGE'),
            new Uint8Array([2, 0, 0, 0, 0x7b, 0x7d]),
          ]),
        }),
        dataChunk(int16Samples([1])),
      ]),
      'not a TNGE multisample (no TNGE chunk)',
      false,
    ],
    [
      'a record that is not JSON',
      riffWave([
        fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
        chunk({
          id: 'LIST',
          data: concatBytes([
            new TextEncoder().encode('INFOTNGE'),
            new Uint8Array([2, 0, 0, 0, 0x7b, 0x7b]),
          ]),
        }),
        dataChunk(int16Samples([1])),
      ]),
      'not a TNGE multisample (no TNGE chunk)',
      false,
    ],
  ])('refuses %s', (_, bytes, error, sniffed) => {
    expect(tngeMultisampleCodec.sniff(bytes)).toBe(sniffed);
    expect(tngeMultisampleCodec.parse!(bytes)).toEqual({ ok: false, errors: [error] });
  });

  it('survives hostile zone records', () => {
    const record = {
      'sample.mode': 'multi',
      'sound.playmode': 'weird',
      regions: [
        { 'sample.start': -50, 'sample.end': 1e12 },
        null,
        { 'sample.start': 'x', 'sound.loopstart': 5, 'sound.loopend': 2 },
      ],
    };
    const bytes = riffWave([
      fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
      chunk({ id: 'LIST', data: buildTngeListChunk(record).bytes }),
      dataChunk(int16Samples([100, 200, 300])),
    ]);
    const patch = read(bytes);
    expect(patch.regions.map((r) => [audioOf(r).frameCount, r.playmode])).toEqual([
      [3, 'key'],
      [3, 'key'],
      [3, 'key'],
    ]);
  });
});
