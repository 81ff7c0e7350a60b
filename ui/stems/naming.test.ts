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

  it.each([
    [12, 60, 'About 7 minutes left'],
    [4, 60, null],
    [50, 4, null],
    [50, 40, 'Less than a minute left'],
    [40, 40, 'About a minute left'],
    [1 * 5, 600, 'This could take a while'],
  ])('at %d%% after %d s the estimate is %j', (pct, seconds, text) =>
    expect(estimateSplitTimeLeft(pct, 0, seconds * 1000)).toBe(text),
  );
});
