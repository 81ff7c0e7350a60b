// Base64 across the bridge: the table encoder and decoder agree with the platform's own.
import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

const reference = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

describe('bytesToBase64', () => {
  it.each([0, 1, 2, 3, 4, 5, 6, 7, 100, 65_536, 65_537, 65_538])(
    'encodes %i bytes of every value as the platform does, and decodes them back',
    (length) => {
      const bytes = new Uint8Array(length);
      for (let i = 0; i < length; i++) bytes[i] = (i * 151 + (i >> 8)) & 255;
      const text = bytesToBase64(bytes);
      expect(text).toBe(reference(bytes));
      expect(base64ToBytes(text)).toEqual(bytes);
    },
  );

  it('encodes a view into a larger buffer, not the whole buffer', () => {
    const whole = Uint8Array.from({ length: 64 }, (_, i) => i);
    const view = whole.subarray(10, 15);
    expect(bytesToBase64(view)).toBe(reference(view));
  });
});

describe('base64ToBytes', () => {
  // Text the table decoder does not take whole must end as the platform's decoder ends it.
  const platform = (text: string) => {
    try {
      return Array.from(Buffer.from(atob(text), 'latin1'));
    } catch {
      return 'refused';
    }
  };
  it.each([
    ['padding inside the text', 'QUJD=QUJD'],
    ['a character outside the alphabet', 'QUJD*UJD'],
    ['a character beyond Latin-1', 'QUJDĀUJD'],
    ['a lone padded quad', 'QQ=='],
    ['over-padding', 'Q==='],
    ['a missing padding', 'QUJDQQ'],
    ['nothing', ''],
    ['line breaks', 'QUJD\nQUJD'],
  ])('treats %s as the platform does', (_, text) => {
    const outcome = (decode: () => Uint8Array) => {
      try {
        return Array.from(decode());
      } catch {
        return 'refused';
      }
    };
    expect(outcome(() => base64ToBytes(text))).toEqual(platform(text));
  });
});
