import { describe, expect, it } from 'vitest';
import { zipSync, strToU8 } from 'fflate';
import { convertForImport } from './importConversion';
import { convertPatch, ROUTE_METADATA_DETAIL } from './convertPatch';
import { fixture, linearResampler, readWithPythonTnge } from './testing/fixtures';
import { readAsDevice } from './testing/deviceChecks';
import type { LossReport } from './patchModel';

async function converted(name: string) {
  const engine = linearResampler();
  const result = await convertForImport(fixture(name), engine);
  if (result.kind !== 'converted') throw new Error(`${name}: ${JSON.stringify(result)}`);
  return { ...result.conversion, engine };
}

const kinds = (loss: LossReport) => loss.entries.map((entry) => entry.kind);

describe('convertForImport', () => {
  it('converts a 12-zone SFZ to 8 EP-40 zones at the highest rate up to 46,875 Hz', async () => {
    const { bytes, loss, engine } = await converted('sfz_twelve.zip');
    expect(kinds(loss)).toEqual([
      'slot_dropped',
      'sample_rate_changed',
      'guard_silence_inserted',
      'metadata_dropped',
    ]);
    expect(loss.fidelity).toBe('approximate');
    expect(loss.entries[1].detail).toBe('resampled 44100/48000Hz -> 46875Hz');
    expect(loss.entries[3].detail).toBe(ROUTE_METADATA_DETAIL);
    expect(engine.calls).toHaveLength(8);
    const python = await readAsDevice(bytes);
    expect(python.rate).toBe(46875);
    expect(python.channels).toBe(2);
    expect(
      python.zones.map((z) => [z['sample.lokey'], z['sample.hikey'], z['sound.rootnote']]),
    ).toEqual(Array.from({ length: 8 }, (_, i) => [36 + 4 * i, 39 + 4 * i, 37 + 4 * i]));
    expect(python.record['sound.playmode']).toBe('key');
  });

  it('converts an OP-1 sampler patch without resampling', async () => {
    const { bytes, loss, engine } = await converted('op1_sampler_mono.aif');
    expect(kinds(loss)).toEqual(['guard_silence_inserted', 'metadata_dropped']);
    expect(loss.fidelity).toBe('approximate');
    expect(engine.calls).toEqual([]);
    const python = await readAsDevice(bytes);
    expect([python.rate, python.channels, python.frames, python.unity]).toEqual([
      44100, 1, 22050, 60,
    ]);
    expect(python.record['sample.mode']).toBe('single');
  });

  it('converts OP-XY drum kits to one-shot zones, keeping the first 8 pads', async () => {
    const { bytes, loss } = await converted('opxy_drum.zip');
    expect(kinds(loss)).toEqual(['slot_dropped', 'guard_silence_inserted', 'metadata_dropped']);
    expect(loss.entries[0].detail).toBe(
      'target holds 8 slots; kept the first 8 of 24, dropped slots 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23',
    );
    const python = await readAsDevice(bytes);
    // The first pad loops, so the whole kit plays as a loop; every pad keeps its own key.
    expect(python.record['sound.playmode']).toBe('loop');
    expect(
      python.zones.map((z) => [z['sample.lokey'], z['sample.hikey'], z['sound.rootnote']]),
    ).toEqual(Array.from({ length: 8 }, (_, i) => [53 + i, 53 + i, 53 + i]));
  });

  it.each([
    'opxy_multisampler.zip',
    'opxy_sampler.zip',
    'sfz_piano.zip',
    'op1_sampler_stereo_sowt.aif',
    'op1_sampler_48k_24bit.aif',
  ])('writes %s as a file the device readers accept', async (name) => {
    const { bytes, loss } = await converted(name);
    expect(loss.fidelity).toBe('approximate');
    const python = await readAsDevice(bytes);
    expect(python.rate).toBeLessThanOrEqual(46875);
  });

  it('keeps OP-XY loops at the zone positions they had', async () => {
    const python = readWithPythonTnge((await converted('opxy_sampler.zip')).bytes);
    expect([python.zones.length, python.record['sample.mode']]).toEqual([0, 'single']);
    const piano = readWithPythonTnge((await converted('sfz_piano.zip')).bytes);
    const last = piano.zones[2];
    const looped = last['sample.start'] + piano.guard;
    expect([last['sound.loopstart'] - looped, last['sound.loopend'] - looped]).toEqual([100, 900]);
  });

  it.each([
    'op1_drum_mono.aif',
    'tnge_multi.wav',
    'plain.wav',
    'plain.aif',
    'wav_bundle.zip',
    'opxy_wavetable.zip',
    'op1_synth_fm.aif',
    'op1_fx_dbox.aif',
  ])('passes %s through', async (name) => {
    const engine = linearResampler();
    expect(await convertForImport(fixture(name), engine)).toEqual({ kind: 'passthrough' });
    expect(engine.calls).toEqual([]);
  });

  it('passes an unknown file through', async () => {
    expect(await convertForImport(strToU8('just some text'), linearResampler())).toEqual({
      kind: 'passthrough',
    });
  });

  it.each([
    [
      'an SFZ whose samples are all missing',
      zipSync({ 'a.sfz': strToU8('<region> sample=gone.wav') }),
      'SFZ has no usable regions',
    ],
    [
      'an OP-XY kit whose samples are broken',
      zipSync({
        'patch.json': strToU8('{"platform":"OP-XY","type":"drum","regions":[{"sample":"a.wav"}]}'),
        'a.wav': strToU8('RIFF'),
      }),
      'OP-XY preset has no usable regions',
    ],
  ])('reports %s as an import error', async (_, bytes, message) => {
    expect(await convertForImport(bytes, linearResampler())).toEqual({ kind: 'error', message });
  });

  it('answers an archive bomb with an error, not an exhausted page', async () => {
    const archive = zipSync({
      'a.sfz': strToU8('<region> sample=big.wav'),
      'big.wav': new Uint8Array(2 ** 20),
    });
    const bomb = archive.slice();
    const view = new DataView(bomb.buffer);
    for (let at = 0; at + 46 <= bomb.length; at++) {
      if (
        view.getUint32(at, true) === 0x02014b50 &&
        new TextDecoder().decode(bomb.subarray(at + 46, at + 53)) === 'big.wav'
      ) {
        view.setUint32(at + 24, 64, true);
      }
    }
    expect(await convertForImport(bomb, linearResampler())).toEqual({
      kind: 'error',
      message: 'SFZ unzip failed: big.wav inflates past its declared size',
    });
  });

  it('lets a resampler failure reach the caller', async () => {
    const failing = { resample: () => Promise.reject(new Error('offline rendering failed')) };
    await expect(convertForImport(fixture('sfz_twelve.zip'), failing)).rejects.toThrow(
      'offline rendering failed',
    );
  });
});

describe('convertPatch', () => {
  it('reads the source before failing for a device without a writer', async () => {
    const bytes = fixture('sfz_piano.zip');
    expect(await convertPatch(bytes, { targetDevice: 'op-xy', engine: linearResampler() })).toEqual(
      { ok: false, errors: ['missing codec for route'] },
    );
    const broken = zipSync({ 'a.sfz': strToU8('') });
    expect(
      await convertPatch(broken, { targetDevice: 'op-xy', engine: linearResampler() }),
    ).toEqual({ ok: false, errors: ['SFZ has no usable regions'] });
  });

  it.each([
    [{ sourceFormat: 'wav-bundle' }, 'EP-40', 'no conversion route from wav-bundle to EP-40'],
    [
      { sourceFormat: 'tnge-multisample' },
      'EP-40',
      'no conversion route from tnge-multisample to EP-40',
    ],
    [{}, 'EP-40', 'unrecognised source format'],
  ] as const)('refuses %j to %s', async (options, device, error) => {
    const result = await convertPatch(fixture('plain.wav'), {
      targetDevice: device,
      engine: linearResampler(),
      ...options,
    });
    expect(result).toEqual({ ok: false, errors: [error] });
  });

  it('names a reshaping route in the converter id', async () => {
    const engine = linearResampler();
    const result = await convertPatch(fixture('op1_drum_mono.aif'), {
      targetDevice: 'EP-40',
      engine,
    });
    expect(result.ok && [result.value.converterId, result.value.format]).toEqual([
      'op1-drum__EP-40',
      'tnge-multisample',
    ]);
    expect(result.ok && result.loss).toEqual(result.ok && result.value.loss);
    if (result.ok) {
      const python = await readAsDevice(result.value.bytes);
      expect(python.record['sound.playmode']).toBe('oneshot');
      expect(python.zones.map((z) => z['sound.rootnote'])).toEqual([61, 62, 63]);
    }
    const sampler = await convertPatch(fixture('sfz_piano.zip'), { targetDevice: 'op-1', engine });
    expect(sampler).toEqual({ ok: false, errors: ['missing codec for route'] });
  });
});
