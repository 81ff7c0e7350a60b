import { describe, expect, it } from 'vitest';
import {
  classifyStemsModelError,
  estimateSplitTimeLeft,
  formatPackMegabytes,
  formatStemsDuration,
  isTooLongToSplit,
  packImportRefusal,
  stemsBaseName,
} from './naming';

describe('the refusal of a file that is not a pack', () => {
  const refusal =
    "This file isn't a splitter pack I can read. Check you chose the right .bin file.";
  it.each([
    [
      ['htdemucs_fp16weights.onnx', 'a.bin', 'b.bin'],
      "This file isn't a splitter pack I can read. Choose the pack file itself: htdemucs_fp16weights.onnx, a.bin or b.bin.",
    ],
    [
      ['htdemucs_fp16weights.onnx'],
      "This file isn't a splitter pack I can read. Choose the pack file itself: htdemucs_fp16weights.onnx.",
    ],
    [[], refusal],
  ])('names the catalogue files %j', (names, text) => {
    expect(packImportRefusal(refusal, names)).toBe(text);
  });

  it('leaves every other refusal as the service wrote it', () => {
    const damaged =
      'This splitter pack file looks incomplete or damaged. Get a fresh copy and try again.';
    expect(packImportRefusal(damaged, ['a.onnx'])).toBe(damaged);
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

  it.each([
    ['This is a Demucs v3 file', 'unsupported_v3'],
    ['File is not a recognised pack', 'unrecognised'],
    ['Download incomplete', 'corrupt'],
    ['Not enough disk space', 'disk_space'],
    ['A separation is in progress', 'busy'],
    ['The file could not be read', 'io'],
    ['Something else', 'other'],
  ])('classifies %j as %s', (message, reason) =>
    expect(classifyStemsModelError(message)).toBe(reason),
  );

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

describe('a refusal of audio too long to split', () => {
  it.each([
    [
      'This audio is 1 h long, and at most 15 min of audio can be split at once. Select a part of up to 15 min, or cut the file into shorter parts first.',
      true,
    ],
    [
      'This audio runs longer than 15 min, the most audio that can be split at once. Select a part of up to 15 min, or cut the file into shorter parts first.',
      true,
    ],
    [
      'The selection is 20 min 3 s long, and at most 15 min of audio can be split at once. Select a part of up to 15 min.',
      true,
    ],
    ['Failed to decode audio: Invalid data found when processing input', false],
    ['No audio could be decoded from the file', false],
    ['The separation ran out of memory. This audio is 1 h long.', false],
  ])('%s: %s', (message, tooLong) => {
    expect(isTooLongToSplit(message)).toBe(tooLong);
  });
});
