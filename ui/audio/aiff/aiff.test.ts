import { describe, expect, it } from 'vitest';
import { extended80, viewOver } from '../testing/aiffBuilder';
import { playableAiffSampleRate } from './aiffRates';
import { readExtended80 } from './extended80';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newWarnings = () => logLines('warn');

describe('readExtended80', () => {
  it('reads 44,100 from its ten bytes', () => {
    expect(readExtended80(Uint8Array.from([0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0]))).toBe(44100);
  });

  it.each([0, 8000, 46875, 96000, 0.5])(
    'round-trips %d through a DataView at an offset',
    (value) => {
      const bytes = new Uint8Array(14);
      bytes.set(extended80(value), 3);
      expect(readExtended80(viewOver(bytes), 3)).toBe(value);
    },
  );

  it('reads the sign bit', () => {
    const bytes = extended80(22050);
    bytes[0] |= 0x80;
    expect(readExtended80(bytes)).toBe(-22050);
  });

  it('throws when fewer than ten bytes remain', () => {
    expect(() => readExtended80(new Uint8Array(12), 3)).toThrow(
      'Buffer too small to contain 80-bit float',
    );
  });
});

describe('playableAiffSampleRate', () => {
  it.each([
    [44050, 44050, null],
    [46875, 46875, null],
    [46000, 46000, null],
    [75000, 75000, null],
    [5000, 44100, '[AIF PARSER] Invalid sample rate detected: 5000Hz. Using fallback 44100Hz.'],
    [250000, 44100, '[AIF PARSER] Invalid sample rate detected: 250000Hz. Using fallback 44100Hz.'],
    [30000, 30000, null],
    [-30000, 30000, null],
    [NaN, 44100, '[AIF PARSER] Invalid sample rate detected: NaNHz. Using fallback 44100Hz.'],
    [
      Infinity,
      44100,
      '[AIF PARSER] Invalid sample rate detected: InfinityHz. Using fallback 44100Hz.',
    ],
  ])('%d Hz gives %d', (rate, expected, warning) => {
    expect(playableAiffSampleRate(rate)).toBe(expected);
    expect(newWarnings()).toEqual(warning ? [warning] : []);
  });

  it('sends a rate decoded from an all-ones exponent down the fallback path', () => {
    const bytes = Uint8Array.from([0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0]);
    expect(playableAiffSampleRate(readExtended80(bytes))).toBe(44100);
  });
});
