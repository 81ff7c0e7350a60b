import { describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../../audio';
import type { PackSample, SamplePackSummary } from '../../../library';
import {
  estimatePackSampleSeconds,
  filterPacksByTags,
  packSampleSeconds,
  sampleDetailLine,
  formatPackDate,
  formatPackDuration,
  libraryWarningText,
  nextFocusIndex,
  normaliseTags,
  packTagChoices,
} from './packPageText';

const summary = (id: string, tags: string[] | undefined, totalBytes = 0): SamplePackSummary => ({
  id,
  name: id,
  createdAt: 0,
  modifiedAt: 0,
  tags,
  sampleCount: 0,
  totalBytes,
  sampleSummaries: [],
});

describe('pack page figures', () => {
  it.each([
    [0, '—'],
    [-1, '—'],
    [Number.NaN, '—'],
    [0.0504, '50 ms'],
    [1.25, '1.3 s'],
    [59.94, '59.9 s'],
    [59.96, '60.0 s'],
    [61.4, '1:01'],
    [3599.6, '60:00'],
  ])('duration %s -> %s', (seconds, text) => expect(formatPackDuration(seconds)).toBe(text));

  it.each([
    [88 + 88200, 44100, 1, 1],
    [88 + 88200, 44100, 2, 0.5],
    [10, 44100, 1, 0],
    [1000, 0, 1, 0],
    [1000, 44100, 0, 0],
  ])('seconds of %i bytes at %i Hz x %i', (bytes, rate, channels, seconds) =>
    expect(estimatePackSampleSeconds(bytes, rate, channels)).toBe(seconds),
  );

  it("takes a sample's length from its real format, not a 16-bit guess", () => {
    // 0.5 s of 24-bit mono at 46,875 Hz: a 16-bit guess from its bytes says 0.75 s
    const wav = buildPcmWav(new Uint8Array(23_437 * 3), 46_875, 1, 24, false);
    const sample: PackSample = {
      id: 'deep',
      name: 'Deep',
      audioData: wav,
      sampleRate: 46_875,
      bitDepth: 24,
      channels: 1,
    };
    expect(packSampleSeconds(sample)).toBeCloseTo(0.5, 3);
    expect(sampleDetailLine(sample)).toContain('24bit • 500 ms');
    // without its bytes loaded, the stored depth still gives the right figure
    const unloaded = { ...sample, audioData: new Uint8Array(), audioByteLength: wav.length };
    expect(packSampleSeconds(unloaded)).toBeCloseTo(0.5, 2);
  });

  it('formats a date with the year and a short month, and a dash when it cannot', () => {
    expect(formatPackDate(Date.UTC(2026, 11, 17, 12))).toMatch(/2026/);
    expect(formatPackDate(Number.NaN)).toBe('—');
  });

  it('normalises tags: trimmed, no empties, first occurrence kept in place', () => {
    expect(normaliseTags([' drums', 'vox', '', 'drums ', '  ', 'fx', 'vox'])).toEqual([
      'drums',
      'vox',
      'fx',
    ]);
  });

  it('offers every tag once, sorted, and keeps packs with any chosen tag', () => {
    const packs = [summary('a', ['vox', 'drums']), summary('b', ['fx']), summary('c', undefined)];
    expect(packTagChoices(packs)).toEqual(['drums', 'fx', 'vox']);
    expect(filterPacksByTags(packs, []).map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(filterPacksByTags(packs, ['fx', 'drums']).map((p) => p.id)).toEqual(['a', 'b']);
  });

  it('warns only above 500 MiB in total', () => {
    expect(libraryWarningText([summary('a', [], 524_288_000)])).toBeNull();
    expect(libraryWarningText([summary('a', [], 524_288_000), summary('b', [], 1)])).toBe(
      'Your packs total 500.0 MB — above the 500.0 MB comfort threshold. Consider deleting packs you no longer need to keep the app snappy.',
    );
  });

  it.each([
    [-1, 'down', 0],
    [-1, 'up', 4],
    [0, 'up', 0],
    [4, 'down', 4],
    [2, 'down', 3],
    [2, 'up', 1],
  ] as const)('focus from %i going %s -> %i', (from, key, to) =>
    expect(nextFocusIndex(from, 5, key)).toBe(to),
  );
});
