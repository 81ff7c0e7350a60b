// The screen's figures and decisions: duration box, save summary, upload gating, keys, list cells.
import { describe, expect, it } from 'vitest';
import { chromaticCheck, scaleCheck, startForRoot } from '../list/distributeRules';
import {
  duplicateRootRows,
  effectiveRoot,
  formatChannels,
  formatRate,
  rangeChoices,
  sampleRateSummary,
} from '../list/rowCells';
import { previewPosition } from '../list/useSamplePreview';
import { scaleNotesFrom } from '../state/scales';
import type { MultisampleFile } from '../state/types';
import type { ZoneRange } from '../zones/zoneRanges';
import {
  addSamplesBlockedReason,
  amplitudeToShown,
  amplitudeToStored,
  durationBarColour,
  durationLine,
  estimatedSizeKb,
  saveSummary,
  screenKeyOutcome,
  uploadGate,
} from './screenRules';
import { resolveModeChoice } from './useModeChange';
import { sharedFileName, takeFileOpenUrls } from './useScreenHandoffs';

describe('duration box', () => {
  it('shows the raw duration at 2x speed and sizes 24-bit files at three bytes', () => {
    expect(durationLine(15.04, 40, 30, true)).toBe(
      'Duration: 15.04s / 40s (raw: 30.00s at 2x speed)',
    );
    expect(durationLine(3, 20, 3, false)).toBe('Duration: 3.00s / 20s');
    expect(estimatedSizeKb(1, 44100, 2, 24)).toBe(Math.round((44100 * 2 * 3 + 44) / 1024));
    expect(estimatedSizeKb(1, 44100, 1, 12)).toBe(Math.round((44100 * 2 + 44) / 1024));
    expect(estimatedSizeKb(0, 44100, 1, 16)).toBeNull();
  });
  it.each([
    [21, 20, 'red'],
    [16.1, 20, 'yellow'],
    [16, 20, 'cyan'],
  ] as const)('%ss of %ss is %s', (e, m, colour) => expect(durationBarColour(e, m)).toBe(colour));
  it('keeps the amplitude round trip on the device scale', () => {
    expect(amplitudeToStored(100)).toBe(127);
    expect(amplitudeToShown(127)).toBe(100);
    expect(amplitudeToShown(amplitudeToStored(50))).toBe(50);
  });
});

describe('save box and keys', () => {
  it.each([
    ['kit', 5, 'oneshot', 'Mode: One-shot • 5 pads'],
    ['kit', 1, 'oneshot', 'Mode: One-shot • 1 pad'],
    ['single', 0, 'oneshot', 'Mode: One-shot • No sample loaded'],
    ['loop', 1, 'loop', 'Mode: Loop • 1 sample'],
    ['multisample', 1, 'key', 'Mode: Key (plays while held) • 1 sample'],
    ['multisample', 3, 'legato', 'Mode: Legato • 3 samples • From device slot 12'],
  ] as const)('%s with %i in %s', (mode, count, playMode, text) =>
    expect(saveSummary({ mode, playMode, count, originSlot: count === 3 ? 12 : null })).toBe(text),
  );

  it('keeps uploads off without a real device and explains an unsuitable one', () => {
    const base = {
      familyName: 'Riddim',
      hasSamples: true,
      overLimit: false,
      incompatibility: null,
    };
    expect(uploadGate({ ...base, realDevice: false })).toMatchObject({
      enabled: false,
      help: 'Connect your EP device via USB MIDI to enable direct uploading.',
    });
    expect(uploadGate({ ...base, realDevice: true }).enabled).toBe(true);
    expect(uploadGate({ ...base, realDevice: true, overLimit: true }).enabled).toBe(false);
    const refused = uploadGate({ ...base, realDevice: true, incompatibility: 'No multisamples.' });
    expect(refused).toMatchObject({
      enabled: false,
      incompatibility: 'No multisamples.',
      help: 'No multisamples.',
    });
  });

  const keys = {
    mode: 'multisample' as const,
    hasSamples: true,
    canAddSample: true,
    realDevice: true,
    deviceName: 'EP-40 Riddim',
    incompatibility: null,
  };
  it.each([
    ['s', { hasSamples: false }, 'No Samples'],
    ['o', { mode: 'loop' }, 'Not Available'],
    ['o', { mode: 'kit', canAddSample: false }, 'Sample Limit Reached'],
    ['e', { realDevice: false }, 'Device Not Connected'],
    ['e', { incompatibility: 'nope' }, 'Not supported on this device'],
    ['e', {}, null],
  ] as const)('mod+%s with %o', (key, change, title) => {
    const outcome = screenKeyOutcome(key, { ...keys, ...change });
    expect(outcome.kind === 'notice' ? outcome.title : null).toBe(title);
  });
  it('names the kit limit when no sample can be added', () => {
    const outcome = screenKeyOutcome('o', { ...keys, mode: 'kit', canAddSample: false });
    expect(outcome).toMatchObject({ message: 'Maximum 12 samples allowed' });
  });
});

describe('add samples', () => {
  const open = {
    loading: false,
    mode: 'multisample' as const,
    loadedCount: 3,
    fileLimit: 24,
    effectiveDuration: 5,
    maxDuration: 20,
    doubleSpeed: false,
  };
  it.each([
    ['works with room left', {}, null],
    ['waits for an import', { loading: true }, 'available again when this import finishes'],
    [
      'names a full list',
      { loadedCount: 24 },
      'at most 24 samples and all 24 are loaded. Remove a sample',
    ],
    [
      'names a full kit',
      { mode: 'kit' as const, loadedCount: 12, fileLimit: 12 },
      'Drum Kit mode holds at most 12',
    ],
    [
      'names the filled duration',
      { effectiveDuration: 20.4 },
      'fill the 20s limit (20.40s used). Trim or remove samples, or turn on "2x Speed"',
    ],
    [
      'leaves out 2x Speed once it is on',
      { effectiveDuration: 40, maxDuration: 40, doubleSpeed: true },
      'fill the 40s limit (40.00s used). Trim or remove samples to add more.',
    ],
  ])('%s', (_, change, expected) => {
    const reason = addSamplesBlockedReason({ ...open, ...change });
    if (expected === null) expect(reason).toBeNull();
    else expect(reason).toContain(expected);
  });
});

describe('modes and hand-offs', () => {
  it('reopens the kit layout from a single-sample mode when it was used last', () => {
    expect(resolveModeChoice('single', 'multisample', 'kit')).toBe('kit');
    expect(resolveModeChoice('kit', 'multisample', 'kit')).toBe('multisample');
    expect(resolveModeChoice('loop', 'pitched', 'kit')).toBe('pitched');
  });
  it('takes shared file locations once and names them', () => {
    const store = new Map([['tw-file-open-urls', '["file:///a/My%20Loop.wav", 3, "x/"]']]);
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      removeItem: (k: string) => void store.delete(k),
    };
    const urls = takeFileOpenUrls(storage);
    expect(urls).toEqual(['file:///a/My%20Loop.wav', 'x/']);
    expect(takeFileOpenUrls(storage)).toEqual([]);
    expect(urls.map(sharedFileName)).toEqual(['My Loop.wav', 'shared-audio.wav']);
    store.set('tw-file-open-urls', 'not json');
    expect(takeFileOpenUrls(storage)).toEqual([]);
  });
});

describe('sample list', () => {
  const file = (rootNote: number, extra: Partial<MultisampleFile> = {}) =>
    ({
      name: 'x',
      isLoaded: true,
      rootNote,
      note: '',
      inPoint: 0,
      outPoint: 1,
      loopStart: 0,
      loopEnd: 0,
      duration: 1,
      ...extra,
    }) as MultisampleFile;

  it.each([
    [
      'a file stored at another rate',
      { fileSampleRate: 46875, originalSampleRate: 44100 },
      '46875Hz file (edited at 44100Hz, same pitch)',
    ],
    [
      'a file at the playback rate',
      { fileSampleRate: 44100, originalSampleRate: 44100 },
      '44100Hz',
    ],
    ['a decoded file without a header rate', { originalSampleRate: 48000 }, '48000Hz'],
    ['a buffer only', { audioBuffer: { sampleRate: 22050 } }, '22050Hz'],
  ])('states the rate of %s', (_, file, expected) => {
    expect(sampleRateSummary(file)).toBe(expected);
  });

  it('shows the root a kit sample without one is exported on', () => {
    const audio = { audioBuffer: {} as AudioBuffer };
    const pads = [36, 37, 38, 39];
    // The second sample came from a melodic document without a root; the first holds pad 36.
    const files = [
      file(36, audio),
      file(-1, audio),
      file(-1, { assigned: false, ...audio }),
      file(5, audio),
    ];
    expect(files.map((f) => effectiveRoot(files, f, true, pads))).toEqual([36, 37, null, 5]);
    // Outside a kit nothing is invented.
    expect(effectiveRoot(files, files[1], false, pads)).toBeNull();
  });

  it('flags assigned, loaded rows sharing a known root', () => {
    const files = [file(60), file(60), file(60, { assigned: false }), file(-1), file(-1), file(62)];
    expect([...duplicateRootRows(files)]).toEqual([0, 1]);
  });
  it.each([
    [44100, 'M', 1, '44.1k'],
    [22050, 'S', 2, '22.1k'],
    [48000, '6ch', 6, '48.0k'],
  ])('%i Hz, %s', (rate, ch, count, text) => {
    expect(formatRate(rate)).toBe(text);
    expect(formatChannels(count)).toBe(ch);
  });

  it('lets a range end move only towards a neighbour with another root', () => {
    const zone = (fileIndex: number, rootNote: number, lokey: number, hikey: number) =>
      ({ fileIndex, rootNote, lokey, hikey }) as ZoneRange;
    const zones = [zone(0, 48, 0, 52), zone(1, 55, 53, 59), zone(2, 60, 60, 127)];
    const middle = rangeChoices(zones, 1);
    expect(middle?.lowKeys).toEqual([49, 50, 51, 52, 53, 54, 55]);
    expect(middle?.highKeys).toEqual([55, 56, 57, 58, 59]);
    expect(middle?.previousFileIndex).toBe(0);
    expect(rangeChoices(zones, 0)?.lowKeys).toBeNull();
    expect(rangeChoices(zones, 2)?.highKeys).toBeNull();
    expect(rangeChoices(zones, 7)).toBeNull();
  });

  it('checks the distribute ranges', () => {
    const name = (n: number) => String(n);
    expect(chromaticCheck(60, 62, 4, name)).toMatchObject({
      canApply: false,
      text: 'Range too narrow for 4 samples (need at least 3 semitones)',
    });
    expect(chromaticCheck(51, 58, 4, name)).toMatchObject({
      canApply: true,
      text: '4 samples from 51 to 58',
    });
    // C major from 124 up: 124, 125 and 127 only
    expect(scaleCheck(scaleNotesFrom(0, 'major', 124, 5), 5, 'major')).toMatchObject({
      canApply: false,
      text: 'Only 3 in-scale notes available (need 5)',
    });
    expect(scaleCheck(scaleNotesFrom(0, 'major', 60, 5), 5, 'major').text).toBe(
      '5 samples across Major',
    );
    expect(startForRoot(60, 2)).toBe(50);
    expect(startForRoot(25, 11)).toBe(35);
    expect(startForRoot(108, 0)).toBe(108);
  });

  it('moves the preview playhead, wrapping inside a loop and ending after a one-shot', () => {
    const f = { inPoint: 0.5, outPoint: 1.5, loopStart: 1, loopEnd: 1.4 };
    expect(previewPosition(f, false, 2, 0.25)).toBe(1);
    expect(previewPosition(f, false, 1, 1.1)).toBeNull();
    expect(previewPosition(f, true, 1, 1.1)).toBeCloseTo(1.2, 9);
  });
});
