import { describe, expect, it } from 'vitest';
import { zipSync, strToU8 } from 'fflate';
import { PATCH_CODECS, codecForFormat, detectPatchFormat, sniffPatchFormat } from './patchFormats';
import { readerWork, resetReaderWork } from './readerWork';
import { fixture } from './testing/fixtures';

const json = (value: unknown) => strToU8(JSON.stringify(value));

describe('patch format recognition and detection', () => {
  it('asks the codecs in their fixed order', () => {
    expect(PATCH_CODECS.map((codec) => codec.format)).toEqual([
      'wav-bundle',
      'opxy-preset',
      'sfz',
      'tnge-multisample',
      'op1-drum',
      'op1-synth',
    ]);
    expect(codecForFormat('sfz')?.format).toBe('sfz');
    expect(codecForFormat('wav-sample')).toBeUndefined();
  });

  it.each([
    [
      'op1_drum_mono.aif',
      'op1-drum',
      { format: 'op1-drum', nature: 'sample', patchType: 'drum', deviceFamily: 'op' },
    ],
    [
      'op1_sampler_mono.aif',
      'op1-synth',
      { format: 'op1-synth', nature: 'sample', patchType: 'sampler', deviceFamily: 'op' },
    ],
    [
      'op1_synth_fm.aif',
      undefined,
      { format: 'op1-synth', nature: 'synth', engine: 'fm', patchType: 'fm', deviceFamily: 'op' },
    ],
    [
      'op1_fx_dbox.aif',
      undefined,
      { format: 'op1-synth', nature: 'fx', patchType: 'dbox', deviceFamily: 'op' },
    ],
    [
      'op1_unknown_type.aif',
      undefined,
      { format: 'op1-synth', nature: 'unknown', patchType: 'mystery', deviceFamily: 'op' },
    ],
    ['op1_sampler_ulaw.aif', undefined, { format: 'wav-sample', nature: 'sample' }],
    ['plain.aif', undefined, { format: 'wav-sample', nature: 'sample' }],
    ['plain.wav', undefined, { format: 'wav-sample', nature: 'sample' }],
    [
      'tnge_multi.wav',
      'tnge-multisample',
      { format: 'tnge-multisample', nature: 'sample', deviceFamily: 'ep' },
    ],
    [
      'opxy_drum.zip',
      'opxy-preset',
      { format: 'opxy-preset', nature: 'sample', patchType: 'drum', deviceFamily: 'op' },
    ],
    [
      'opxy_wavetable.zip',
      'opxy-preset',
      {
        format: 'opxy-preset',
        nature: 'synth',
        engine: 'wavetable',
        patchType: 'wavetable',
        deviceFamily: 'op',
      },
    ],
    ['sfz_piano.zip', 'sfz', { format: 'sfz', nature: 'sample' }],
    ['wav_bundle.zip', 'wav-bundle', { format: 'wav-bundle', nature: 'sample' }],
    ['bundle_and_opxy.zip', 'opxy-preset', { format: 'wav-bundle', nature: 'sample' }],
  ])('%s: recognised as %s, detected as %j', (name, format, info) => {
    const bytes = fixture(name);
    resetReaderWork();
    expect(sniffPatchFormat(bytes)).toBe(format);
    expect(detectPatchFormat(bytes)).toEqual(info);
    // telling formats apart reads headers and records, never audio
    expect(readerWork.samplesDecoded).toBe(0);
  });

  it.each([
    [
      'another platform then an SFZ',
      { 'patch.json': json({ platform: 'OP-Z' }), 'a.sfz': strToU8('') },
      'sfz',
      { format: 'sfz', nature: 'sample' },
    ],
    [
      'an unknown OP-XY type',
      { 'patch.json': json({ platform: 'OP-XY', type: 'odd' }) },
      'opxy-preset',
      { format: 'opxy-preset', nature: 'unknown', patchType: 'odd', deviceFamily: 'op' },
    ],
    [
      'an OP-XY record without type',
      { 'patch.json': json({ platform: 'OP-XY' }) },
      'opxy-preset',
      { format: 'opxy-preset', nature: 'unknown', patchType: '', deviceFamily: 'op' },
    ],
    [
      'a nested patch.json',
      { 'p/patch.json': json({ platform: 'OP-XY', type: 'drum' }) },
      undefined,
      { format: 'opxy-preset', nature: 'sample', patchType: 'drum', deviceFamily: 'op' },
    ],
    [
      'broken JSON',
      { 'patch.json': strToU8('{'), 'a.sfz': strToU8('') },
      'sfz',
      { format: 'unknown', nature: 'unknown' },
    ],
    [
      'a bundle manifest of the right format',
      {
        'manifest.json': json({ format: 'vl-wav-bundle' }),
        'patch.json': json({ platform: 'OP-XY', type: 'drum' }),
      },
      'wav-bundle',
      { format: 'wav-bundle', nature: 'sample' },
    ],
    [
      'nothing known',
      { 'a.txt': strToU8('hi') },
      undefined,
      { format: 'unknown', nature: 'unknown' },
    ],
  ])('a ZIP with %s', (_, entries, format, info) => {
    const bytes = zipSync(entries);
    expect(sniffPatchFormat(bytes)).toBe(format);
    expect(detectPatchFormat(bytes)).toEqual(info);
  });

  it('answers hostile and tiny inputs without throwing', () => {
    const inputs = [
      new Uint8Array(0),
      strToU8('PK'),
      strToU8('FORM'),
      strToU8('RIFF\0\0\0\0WAVE'),
      strToU8('PK\u0005\u0006'),
      new Uint8Array(64).fill(0xff),
    ];
    for (const bytes of inputs) {
      expect(sniffPatchFormat(bytes)).toBeUndefined();
      expect(['unknown', 'wav-sample']).toContain(detectPatchFormat(bytes).format);
    }
    const whole = fixture('opxy_drum.zip');
    for (let cut = 0; cut < whole.length; cut += 97) {
      sniffPatchFormat(whole.subarray(0, cut));
      detectPatchFormat(whole.subarray(0, cut));
    }
  });
});
