// The one rule for file names, and characters counted as a reader sees them.
import { describe, expect, it } from 'vitest';
import {
  fileNameOfPath,
  replaceDisallowedCharacters,
  safeFileBaseName,
  shownFileName,
  visibleCharacters,
} from './fileNames';

describe('the file name of a chosen path', () => {
  it.each([
    ['/home/me/saved/se-save.wav', 'se-save.wav'],
    ['C:\\Users\\me\\kit.wav', 'kit.wav'],
    ['plain.wav', 'plain.wav'],
  ])('%s → %s', (path, name) => {
    expect(fileNameOfPath(path)).toBe(name);
  });
});

describe('file names from any name', () => {
  it.each([
    ['Kick B/2', 'Kick B_2'],
    ['C#4', 'C#4'],
    ['Café ♪', 'Café ♪'],
    ['..', 'fallback'],
    ['a\\b', 'a_b'],
    ['nul', 'nul_'],
  ])('%j becomes %j', (name, base) => {
    expect(safeFileBaseName(name, 'fallback')).toBe(base);
  });
});

describe('characters as a reader sees them', () => {
  it.each([
    ['Kick 🥁', ['K', 'i', 'c', 'k', ' ', '🥁']],
    ['👍🏽!', ['👍🏽', '!']],
    ['e\u0301', ['e\u0301']],
  ])('%j', (text, characters) => {
    expect(visibleCharacters(text)).toEqual(characters);
  });

  it('replaces each refused character, an emoji with its modifier included, by one "_"', () => {
    expect(replaceDisallowedCharacters('Kick 🥁 👍🏽', /^[A-Za-z ]$/)).toBe('Kick _ _');
  });
});

describe('a file name in a message', () => {
  it.each([
    ['short.pak', 'short.pak'],
    ['b'.repeat(80), 'b'.repeat(80)],
    [`${'c'.repeat(200)}.wav`, `${'c'.repeat(53)}…${'c'.repeat(22)}.wav`],
    // An emoji with its modifiers is one character, never cut in two.
    [`${'👍🏽'.repeat(100)}`, `${'👍🏽'.repeat(53)}…${'👍🏽'.repeat(26)}`],
  ])('%s is shown as %s', (name, shown) => {
    expect(shownFileName(name)).toBe(shown);
  });
});
