import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { parseWavFile, readTngeMetadata } from '../../audio';
import { convertForImport } from './importConversion';
import { detectPatchFormat, sniffPatchFormat } from './patchFormats';
import { opxyPresetCodec } from './opxyPreset';
import { sfzCodec } from './sfzCodec';
import { op1DrumCodec } from './op1Codecs';
import { tngeMultisampleCodec } from './tngeMultisample';
import { parseWavAsset } from './wavAsset';
import { readAiff } from './aiffReader';
import { MAX_SOURCE_REGIONS, readerWork, resetReaderWork } from './readerWork';
import type { ConversionResult, LossReport, Patch } from './patchModel';
import { hostileFixture, linearResampler } from './testing/fixtures';
import { readAsDevice } from './testing/deviceChecks';

// Generating the fixtures takes a few seconds of Python; it happens once, before the tests.
beforeAll(() => void hostileFixture('opxy_deep.zip'), 120_000);
beforeEach(resetReaderWork);

const errorsOf = (result: ConversionResult<unknown>) => (result.ok ? [] : result.errors);

async function convertedHostile(name: string) {
  const result = await convertForImport(hostileFixture(name), linearResampler());
  if (result.kind !== 'converted') throw new Error(`${name}: ${JSON.stringify(result)}`);
  return result.conversion;
}

const valueEntries = (loss: LossReport) =>
  loss.entries.filter((entry) => entry.detail.startsWith('slot '));

describe('hostile files are refused before the work', () => {
  it.each([
    [
      'opxy_deep.zip',
      () => opxyPresetCodec.parse!(hostileFixture('opxy_deep.zip')),
      'patch.json parse failed: the JSON nests deeper than 64 levels',
    ],
    [
      'op1_deep.aif',
      () => op1DrumCodec.parse!(hostileFixture('op1_deep.aif')),
      'not an OP-1 drum kit (no op-1 drum JSON)',
    ],
    [
      'tnge_deep.wav',
      () => tngeMultisampleCodec.parse!(hostileFixture('tnge_deep.wav')),
      'not a TNGE multisample (no TNGE chunk)',
    ],
  ])('%s nests a record too deep: refused without parsing it', (name, read, error) => {
    expect(errorsOf(read())).toEqual([error]);
    expect(readerWork.jsonCharsParsed).toBe(0);
    expect(sniffPatchFormat(hostileFixture(name))).toBeUndefined();
    expect(readerWork.jsonCharsParsed).toBe(0);
  });

  it('detects a deeply nested OP-XY preset as unknown, so the import passes it through', async () => {
    const bytes = hostileFixture('opxy_deep.zip');
    expect(detectPatchFormat(bytes)).toEqual({ format: 'unknown', nature: 'unknown' });
    expect(await convertForImport(bytes, linearResampler())).toEqual({ kind: 'passthrough' });
    expect(readerWork.jsonCharsParsed).toBe(0);
    expect(readerWork.wavDecodes).toBe(0);
  });

  it('reads no record out of a deeply nested TNGE chunk in the audio core either', async () => {
    expect(await readTngeMetadata(hostileFixture('tnge_deep.wav'))).toBeNull();
  });

  it.each([
    ['sfz_many_regions.zip', sfzCodec, 'SFZ'],
    ['opxy_many_regions.zip', opxyPresetCodec, 'OP-XY preset'],
  ])('%s holds 100,000 regions: refused before any audio is decoded', (name, codec, label) => {
    expect(errorsOf(codec.parse!(hostileFixture(name)))).toEqual([
      `${label} has 100000 regions; at most ${MAX_SOURCE_REGIONS} can be read`,
    ]);
    expect(readerWork.wavDecodes).toBe(0);
    expect(readerWork.regionsRead).toBe(0);
  });

  it.each([
    [
      'wav_huge_layout.wav',
      () => parseWavAsset(hostileFixture('wav_huge_layout.wav')),
      'WAV "fmt " declares 65535 channels (at most 32 supported)',
    ],
    [
      'aiff_huge_rate.aif',
      () => readAiff(hostileFixture('aiff_huge_rate.aif')),
      'AIFF COMM declares a sample rate of 8.99e+307 Hz (1000 to 768000 Hz supported)',
    ],
  ])('%s declares a layout no audio engine plays: refused', (_name, read, error) => {
    expect(errorsOf(read())).toEqual([error]);
    expect(readerWork.samplesDecoded).toBe(0);
  });

  it('refuses the huge WAV layout in the audio core too', () => {
    expect(parseWavFile(hostileFixture('wav_huge_layout.wav'))).toBeNull();
  });
});

describe('hostile files that convert keep values in range', () => {
  it('reads samples beside an SFZ that sits in a folder of the archive', () => {
    const result = sfzCodec.parse!(hostileFixture('sfz_in_folder.zip'));
    if (!result.ok) throw new Error(result.errors.join(', '));
    const patch: Patch = result.value;
    expect(patch.regions.map((r) => [r.slot, r.rootNote])).toEqual([
      [0, 60],
      [1, 61],
    ]);
    // One decode serves both regions: they name the same bytes under different paths.
    expect(readerWork.wavDecodes).toBe(2);
  });

  it('clamps keys and roots to MIDI notes and a loop to its zone, and says so', async () => {
    const { bytes, loss } = await convertedHostile('sfz_out_of_range.zip');
    const python = await readAsDevice(bytes);
    expect(python.unity).toBe(127);
    expect(
      python.zones.map((z) => [
        z['sample.lokey'],
        z['sample.hikey'],
        z['sound.rootnote'],
        z['sound.loopstart'],
        z['sound.loopend'],
      ]),
    ).toEqual([
      [0, 127, 127, 10, 1000],
      [60, 70, 0, -1, -1],
    ]);
    expect(valueEntries(loss).map((entry) => entry.detail)).toEqual([
      'slot 0: low key -100 set to 0; high key 100000 set to 127; root note 999999999 set to 127; ' +
        "loop end 99999999999 lies past the zone's 1000 frames, set to 1000",
      'slot 1: root note -5 set to 0; key range 70–60 turned round',
    ]);
    expect(valueEntries(loss).every((entry) => entry.kind === 'metadata_dropped')).toBe(true);
    // Both regions name one sample: it is decoded once.
    expect(readerWork.wavDecodes).toBe(1);
  });

  it('moves loops with the rate when 48 kHz and 44.1 kHz zones become 46,875 Hz', async () => {
    const { bytes } = await convertedHostile('sfz_resampled_loops.zip');
    const python = await readAsDevice(bytes);
    expect(python.rate).toBe(46875);
    const audioStart = [0, python.zones[1]['sample.start'] + python.guard];
    // 4,800–24,000 × 46,875 / 48,000 and 4,410–22,050 × 46,875 / 44,100: both 4,687.5–23,437.5.
    expect(
      python.zones.map((z, i) => [
        z['sound.loopstart'] - audioStart[i],
        z['sound.loopend'] - audioStart[i],
      ]),
    ).toEqual([
      [4688, 23438],
      [4688, 23438],
    ]);
  });

  it('clips a loop to a zone cut to 40 s and drops one the cut leaves nothing of', async () => {
    const { bytes, loss } = await convertedHostile('sfz_long_loop.zip');
    const python = await readAsDevice(bytes);
    const cap = 40 * 44100;
    expect(python.rate).toBe(44100);
    expect(python.frames).toBe(cap + python.guard + cap);
    expect(python.zones.map((z) => [z['sound.loopstart'], z['sound.loopend']])).toEqual([
      [441000, cap],
      [-1, -1],
    ]);
    expect(valueEntries(loss).map((entry) => entry.detail)).toEqual([
      `slot 0: loop end 1940400 lies past the zone's ${cap} frames, set to ${cap}`,
      `slot 1: loop 1800000–1940400 holds no frame of the zone's ${cap} and was dropped`,
    ]);
    expect(readerWork.wavDecodes).toBe(1);
  }, 120_000);
});
