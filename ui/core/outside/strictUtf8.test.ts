import { describe, expect, it } from 'vitest';
import { decodeUtf8Strict, firstInvalidUtf8, NotUtf8Error } from './strictUtf8';

const bytes = (...b: number[]) => Uint8Array.from(b);
const utf8 = (s: string) => new TextEncoder().encode(s);

describe('strict UTF-8', () => {
  it.each([
    ['Latin-1 "é" in a name', bytes(0x70, 0xe9, 0x64), 1],
    ['a lone continuation byte', bytes(0x61, 0x80), 1],
    ['a character cut at the end', bytes(0x61, 0xe2, 0x82), 1],
    ['an overlong "/"', bytes(0xc0, 0xaf), 0],
    ['an overlong three-byte form', bytes(0xe0, 0x80, 0xaf), 0],
    ['a surrogate', bytes(0xed, 0xa0, 0x80), 0],
    ['a code point past U+10FFFF', bytes(0xf4, 0x90, 0x80, 0x80), 0],
    ['0xFF inside a key', utf8('{"sound.p\u0000n":1}').map((b) => (b === 0 ? 0xff : b)), 9],
  ])('names %s at the byte where it starts, and never replaces it', (_, input, at) => {
    expect(firstInvalidUtf8(input)).toBe(at);
    expect(() => decodeUtf8Strict(input)).toThrow(new NotUtf8Error(at));
  });

  it.each(['plain', 'snäre', '€ 100', 'drum 🥁', '\u{10FFFF}'])('reads %j as it is', (text) => {
    expect(firstInvalidUtf8(utf8(text))).toBe(-1);
    expect(decodeUtf8Strict(utf8(text))).toBe(text);
  });
});
