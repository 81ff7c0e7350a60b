// Long Base64 texts decode piece by piece to the same bytes as in one go.
import { describe, expect, it } from 'vitest';
import { base64ToBytes, base64ToBytesInTurns, bytesToBase64 } from './base64';

describe('Base64 in turns', () => {
  it.each([0, 1, 2, 3, 11, 12, 13, 100, 1000])(
    '%i bytes round-trip in 8-character turns',
    async (n) => {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 37 + 11) & 255);
      const text = bytesToBase64(bytes);
      expect(Array.from(await base64ToBytesInTurns(text, 8))).toEqual(Array.from(bytes));
    },
  );

  it('decodes text with line breaks in one go, as the plain decoder does', async () => {
    const text = `${bytesToBase64(new Uint8Array(30).fill(7))}\n`;
    expect(await base64ToBytesInTurns(text, 8)).toEqual(base64ToBytes(text));
  });
});
