// The values each model takes, read from its row: every value the device refuses is refused by
// name, what can be mended without loss is mended and said, and a job's check refuses the job
// whole.
import { describe, expect, it } from 'vitest';
import { DEVICE_MODELS, getModelSpec, type DeviceModelId } from './deviceModels';
import { checkJobValues, checkSoundValues, modelValues } from './modelValues';

const FINE = {
  name: 'kick',
  channels: 1,
  samplerate: 46875,
  format: 's16',
  'sound.playmode': 'oneshot',
  'sound.rootnote': 60,
  'sound.pitch': 0,
  'sound.pan': 0,
  'sound.amplitude': 100,
  'envelope.attack': 0,
  'envelope.release': 255,
  'time.mode': 'off',
  'sample.mode': 'single',
};

/** A value and the clause each model's check gives it, or null when the model takes it. */
const VALUES: Array<[string, unknown, Record<DeviceModelId, string | null>]> = [
  [
    'sound.playmode',
    'legato',
    {
      'EP-133': 'play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key")',
      'EP-1320': 'play mode "legato" is not one an EP-1320 takes (it takes "oneshot" or "key")',
      'EP-40': null,
    },
  ],
  [
    'sound.playmode',
    'loop',
    {
      'EP-133': 'play mode "loop" is not one an EP-133 takes (it takes "oneshot" or "key")',
      'EP-1320': 'play mode "loop" is not one an EP-1320 takes (it takes "oneshot" or "key")',
      'EP-40': null,
    },
  ],
  [
    'channels',
    3,
    {
      'EP-133': 'channels 3 is not one an EP-133 takes (it takes 1 or 2)',
      'EP-1320': 'channels 3 is not one an EP-1320 takes (it takes 1 or 2)',
      'EP-40': 'channels 3 is not one an EP-40 takes (it takes 1 or 2)',
    },
  ],
  [
    'samplerate',
    0,
    {
      'EP-133': 'sample rate 0 is not one an EP-133 takes (a whole number from 8000 to 192000)',
      'EP-1320': 'sample rate 0 is not one an EP-1320 takes (a whole number from 8000 to 192000)',
      'EP-40': 'sample rate 0 is not one an EP-40 takes (a whole number from 8000 to 192000)',
    },
  ],
  [
    'format',
    'mp3',
    {
      'EP-133': 'format "mp3" is not one an EP-133 takes (it takes "s16", "s24" or "float")',
      'EP-1320': 'format "mp3" is not one an EP-1320 takes (it takes "s16", "s24" or "float")',
      'EP-40': 'format "mp3" is not one an EP-40 takes (it takes "s16", "s24" or "float")',
    },
  ],
  [
    'sound.pitch',
    99999,
    {
      'EP-133': 'pitch 99999 is not one an EP-133 takes (a number from -48 to 48)',
      'EP-1320': 'pitch 99999 is not one an EP-1320 takes (a number from -48 to 48)',
      'EP-40': 'pitch 99999 is not one an EP-40 takes (a number from -48 to 48)',
    },
  ],
  [
    'sound.rootnote',
    128,
    {
      'EP-133': 'root note 128 is not one an EP-133 takes (a whole number from 0 to 127)',
      'EP-1320': 'root note 128 is not one an EP-1320 takes (a whole number from 0 to 127)',
      'EP-40': 'root note 128 is not one an EP-40 takes (a whole number from 0 to 127)',
    },
  ],
  [
    'envelope.release',
    256,
    {
      'EP-133': 'release 256 is not one an EP-133 takes (a whole number from 0 to 255)',
      'EP-1320': 'release 256 is not one an EP-1320 takes (a whole number from 0 to 255)',
      'EP-40': 'release 256 is not one an EP-40 takes (a whole number from 0 to 255)',
    },
  ],
  [
    'sound.amplitude',
    '100',
    {
      'EP-133': 'amplitude "100" is not one an EP-133 takes (a number from 0 to 127)',
      'EP-1320': 'amplitude "100" is not one an EP-1320 takes (a number from 0 to 127)',
      'EP-40': 'amplitude "100" is not one an EP-40 takes (a number from 0 to 127)',
    },
  ],
  [
    'regions',
    [{ 'sample.end': 10 }],
    {
      'EP-133': 'multisample zones, which an EP-133 does not play',
      'EP-1320': null,
      'EP-40': null,
    },
  ],
  // the edges of each range are taken
  ['sound.rootnote', 127, { 'EP-133': null, 'EP-1320': null, 'EP-40': null }],
  ['envelope.attack', 0, { 'EP-133': null, 'EP-1320': null, 'EP-40': null }],
  ['channels', 2, { 'EP-133': null, 'EP-1320': null, 'EP-40': null }],
  ['sound.pitch', -48, { 'EP-133': null, 'EP-1320': null, 'EP-40': null }],
];

describe('the values a model takes', () => {
  it.each(
    DEVICE_MODELS.flatMap((model) =>
      VALUES.map(([key, value, by]) => [model, key, value, by[model]] as const),
    ),
  )('%s: %s %j', (model, key, value, clause) => {
    const check = checkSoundValues({ ...FINE, [key]: value }, modelValues(model));
    expect(check.refused).toEqual(clause ? [clause] : []);
    expect(check.mended).toEqual([]);
  });

  it("reads each model's play modes and slots from its row", () => {
    for (const model of DEVICE_MODELS) {
      const values = modelValues(model);
      expect(values.playmodes).toEqual(getModelSpec(model).supportedUploadPlaymodes);
      expect(values.slots).toEqual(getModelSpec(model).sampleSlots);
      expect(values.maxDurationSec).toBe(getModelSpec(model).audioProfile.maxDurationSec);
    }
  });

  it('checks a file whose device is not known against what any model takes', () => {
    const any = modelValues('Unknown');
    expect(checkSoundValues({ ...FINE, 'sound.playmode': 'loop' }, any).refused).toEqual([]);
    expect(checkSoundValues({ ...FINE, 'sound.playmode': 'gate' }, any).refused).toEqual([
      'play mode "gate" is not one any supported device takes (it takes "oneshot", "key", "loop" or "legato")',
    ]);
    expect(any.maxDurationSec).toBe(40);
  });

  it('mends a name and unknown keys without loss, and says so', () => {
    const check = checkSoundValues(
      { ...FINE, name: 'a\u0000b\u0007c\nd very long name here', ['sound.' + 'e'.repeat(300)]: 1 },
      modelValues('EP-133'),
    );
    expect(check.refused).toEqual([]);
    expect(check.record.name).toBe('abcd very long n');
    expect(Object.keys(check.record)).not.toContain('sound.' + 'e'.repeat(300));
    expect(check.mended).toEqual([
      `key "sound.${'e'.repeat(34)}…" left out (the EP-133 does not keep it)`,
      'control characters taken out of the name',
      'name cut to 16 characters ("abcd very long n")',
    ]);
  });
});

describe("a job's check before its first write", () => {
  it('refuses the whole job, naming each entry and value', () => {
    const check = checkJobValues('EP-133', [
      { label: 'slot 1', record: FINE },
      { label: 'slot 2', record: { ...FINE, 'sound.playmode': 'legato' } },
      { label: 'the sample "long"', record: FINE, durationSec: 100 },
      { label: 'the sample "late"', slot: 1000 },
      { label: 'P10', project: 10 },
    ]);
    expect(check).toEqual({
      ok: false,
      refused: [
        'slot 2: play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key")',
        'the sample "long": 100.0 s is longer than an EP-133 takes (at most 40 s)',
        'the sample "late": slot 1000 is not one an EP-133 has (1 to 999)',
        'P10: project 10 is not one an EP-133 has (1 to 9)',
      ],
      text: expect.stringMatching(/^Nothing was written to the device: slot 2: play mode "legato"/),
    });
  });

  it.each([
    // 41 s of 16-bit mono at 8 kHz, 21 s of 24-bit stereo at 46,875 Hz, 10 s of float mono
    ['s16', 1, 8000, 41, { 'EP-133': 41, 'EP-1320': 41, 'EP-40': 41 }],
    ['s24', 2, 46875, 21, { 'EP-133': null, 'EP-1320': 21, 'EP-40': null }],
    ['float', 1, 48000, 10, { 'EP-133': null, 'EP-1320': null, 'EP-40': null }],
  ] as const)(
    'works out the length of %s sample bytes (%i channels at %i Hz, %i s) from the record',
    (format, channels, samplerate, seconds, tooLong) => {
      const width = format === 's16' ? 2 : format === 's24' ? 3 : 4;
      const bytes = seconds * samplerate * channels * width;
      for (const model of ['EP-133', 'EP-1320', 'EP-40'] as const) {
        const check = checkJobValues(model, [
          { label: 'take', record: { ...FINE, format, channels, samplerate }, bytes },
        ]);
        const over = tooLong[model];
        expect(check.ok ? null : check.refused).toEqual(
          over === null
            ? null
            : [
                `take: ${over}.0 s is longer than an ${model} takes (at most ${model === 'EP-1320' ? 20 : 40} s)`,
              ],
        );
      }
    },
  );

  it('passes the mended records on and counts refusals past the fifth', () => {
    const ok = checkJobValues('EP-40', [{ label: 'slot 3', record: { ...FINE, name: 'x\ty' } }]);
    expect(ok).toEqual({
      ok: true,
      records: [{ ...FINE, name: 'xy' }],
      mended: ['slot 3: control characters taken out of the name'],
    });
    const many = checkJobValues(
      'EP-40',
      Array.from({ length: 8 }, (_, i) => ({ label: `slot ${i + 1}`, record: { channels: 9 } })),
    );
    expect(many.ok).toBe(false);
    if (!many.ok)
      expect(many.text).toMatch(/slot 5: channels 9 [^;]*; and 3 more values like these\.$/);
  });
});
