import { describe, expect, it } from 'vitest';
import { HostError } from '../host';
import {
  classifyStemsModelError,
  estimateSplitTimeLeft,
  formatPackMegabytes,
  formatStemsDuration,
  stemsBaseName,
} from './naming';

describe('why a pack import or delete failed, for the figures', () => {
  it.each([
    [
      'not-found',
      "This file isn't a splitter pack I can read. Choose the pack file itself: a.bin.",
      'unrecognised',
    ],
    ['malformed', 'This splitter pack file looks incomplete or damaged.', 'corrupt'],
    ['too-large', 'Not enough disk space to install the splitter pack.', 'disk_space'],
    ['busy', 'Wait for the current separation to finish before adding a splitter pack.', 'busy'],
    ['io', 'The selected file could not be read', 'io'],
    ['failed', "This splitter pack format isn't supported yet.", 'other'],
    // The words decide nothing: a failure that reads like another reason is still 'other'.
    ['failed', 'Not enough disk space; the file could not be read', 'other'],
  ] as const)('a refusal of kind %s (%j) is %s', (kind, text, reason) => {
    expect(classifyStemsModelError(new HostError(kind, text))).toBe(reason);
  });

  it('counts a thrown text or a platform error as other', () => {
    expect(classifyStemsModelError('disk space')).toBe('other');
    expect(classifyStemsModelError(new Error('in progress'))).toBe('other');
  });
});

describe('stem splitter naming and formatting', () => {
  it.each([
    ['a/b/song.final.wav', 'song.final'],
    ['C:\\music\\a.b.wav', 'a.b'],
    ['plain', 'plain'],
  ])('base name of %s is %s', (path, name) => expect(stemsBaseName(path)).toBe(name));

  it.each([
    [3725.4, '1:02:05'],
    [-3, '0:00'],
    [59.5, '1:00'],
  ])('duration %d s reads %s', (s, text) => expect(formatStemsDuration(s)).toBe(text));

  it('rounds pack sizes up to megabytes', () => {
    expect(formatPackMegabytes(165_612_636)).toBe('166MB');
    expect(formatPackMegabytes(0)).toBe('0MB');
  });
});

describe('the time left of a split', () => {
  const s = (seconds: number) => seconds * 1000;
  // Separating began at 10 s at 5 %; by 40 s it had reached 20 %: 0.5 % a second.
  const paced = { workFrom: { at: s(10), pct: 5 }, workAt: { at: s(40), pct: 20 } };
  it.each([
    ['the bar standing at 5 % with no separating work reported', 5, 60, {}, null],
    ['separating begun, nothing done yet', 5, 60, { workFrom: { at: s(2), pct: 5 } }, null],
    ['under 5 %', 4, 60, paced, null],
    ['in the first 5 s', 20, 4, paced, null],
    ['right after the last report', 20, 40, paced, 'About 3 minutes left'],
    ['a minute later with no new report: counted down', 20, 100, paced, 'About 2 minutes left'],
    ['past the pace, still no report', 20, 400, paced, 'Less than a minute left'],
    [
      'a slow pace',
      6,
      100,
      { workFrom: { at: 0, pct: 5 }, workAt: { at: s(100), pct: 6 } },
      'This could take a while',
    ],
    [
      'about a minute',
      50,
      60,
      { workFrom: { at: 0, pct: 5 }, workAt: { at: s(60), pct: 50 } },
      'About a minute left',
    ],
  ])('%s: %j', (_, pct, seconds, work, text) =>
    expect(estimateSplitTimeLeft({ pct, startedAt: 0, ...work }, s(seconds))).toBe(text),
  );
});
