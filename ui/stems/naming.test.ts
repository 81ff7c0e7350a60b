import { describe, expect, it } from 'vitest';
import {
  classifyStemsModelError,
  estimateSplitTimeLeft,
  formatPackMegabytes,
  formatStemsDuration,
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
