// Base64 across the bridge: the table encoder agrees with the platform's own encoder, and long
// texts decode piece by piece to the same bytes as in one go.
import { describe, expect, it } from 'vitest';
import {
  base64ToArrivingBytes,
  base64ToBytes,
  base64ToBytesInTurns,
  bytesToBase64,
} from './base64';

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

describe('Base64 in turns', () => {
  it.each([0, 1, 2, 3, 11, 12, 13, 100, 1000])(
    '%i bytes round-trip in 8-character turns',
    async (n) => {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 37 + 11) & 255);
      const text = bytesToBase64(bytes);
      expect(Array.from(await base64ToBytesInTurns(text, 8))).toEqual(Array.from(bytes));
    },
  );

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
  ])('treats %s as the platform does, whole or in turns', async (_, text) => {
    const outcome = async (decode: () => Uint8Array | Promise<Uint8Array>) => {
      try {
        return Array.from(await decode());
      } catch {
        return 'refused';
      }
    };
    expect(await outcome(() => base64ToBytes(text))).toEqual(platform(text));
    expect(await outcome(() => base64ToBytesInTurns(text, 4))).toEqual(platform(text));
  });

  it('decodes text with line breaks in one go, as the plain decoder does', async () => {
    const text = `${bytesToBase64(new Uint8Array(30).fill(7))}\n`;
    expect(await base64ToBytesInTurns(text, 8)).toEqual(base64ToBytes(text));
  });

  it('publishes each decoded turn in order, so a reader of the first bytes need not wait for all', async () => {
    const bytes = Uint8Array.from({ length: 90 }, (_, i) => (i * 53 + 7) & 255);
    const arriving = base64ToArrivingBytes(bytesToBase64(bytes), 8);
    const seen: number[] = [];
    // Each reader gets the buffer once its bytes are in, before the whole is decoded.
    const readers = [6, 30, 90].map((n) =>
      arriving.upTo(n).then((buffer) => {
        seen.push(n);
        expect(Array.from(buffer.subarray(0, n))).toEqual(Array.from(bytes.subarray(0, n)));
      }),
    );
    let wholeDone = false;
    void arriving.whole.then(() => (wholeDone = true));
    await readers[0];
    expect(wholeDone).toBe(false);
    await Promise.all(readers);
    expect(seen).toEqual([6, 30, 90]);
    expect(Array.from(await arriving.whole)).toEqual(Array.from(bytes));
  });

  it('refuses readers of pieces when the text turns out not to be plain Base64, and answers whole', async () => {
    const good = bytesToBase64(new Uint8Array(30).fill(9));
    const text = `${good.slice(0, 24)}*${good.slice(25)}`;
    const arriving = base64ToArrivingBytes(text, 8);
    await expect(arriving.upTo(arriving.size)).rejects.toThrow('did not arrive in order');
    await expect(arriving.whole).rejects.toThrow();
  });
});

describe('runs of Base64 written straight into a reader’s buffer', () => {
  const bytes = Uint8Array.from({ length: 100 }, (_, i) => (i * 29 + 5) & 255);
  const text = bytesToBase64(bytes); // 100 bytes: 33 whole quads, then one padded quad

  // [from, to): starts and ends on and off the three-byte groups, inside one group, into and
  // inside the padded last quad, and the whole file.
  it.each([
    [0, 30],
    [1, 2],
    [4, 5],
    [2, 61],
    [3, 99],
    [97, 100],
    [99, 100],
    [0, 100],
  ])('bytes %i to %i land where asked, and nowhere else', async (from, to) => {
    const arriving = base64ToArrivingBytes(text, 8);
    const into = new Uint8Array(to - from + 6).fill(0xee);
    await arriving.copyRange(from, to, into, 3);
    expect(Array.from(into.subarray(3, 3 + to - from))).toEqual(
      Array.from(bytes.subarray(from, to)),
    );
    expect([...into.subarray(0, 3), ...into.subarray(3 + to - from)]).toEqual(Array(6).fill(0xee));
  });

  it('decodes a run from the text, not through the whole buffer, and copies what is decoded', async () => {
    const arriving = base64ToArrivingBytes(text, 8);
    // The first 12 bytes are decoded into the whole buffer for a reader of the head.
    const head = await arriving.upTo(12);
    const into = new Uint8Array(60);
    await arriving.copyRange(6, 66, into, 0);
    expect(Array.from(into)).toEqual(Array.from(bytes.subarray(6, 66)));
    // Nothing past the head was decoded into the whole buffer for the run.
    expect(head.subarray(12, 97).every((b) => b === 0)).toBe(true);
    expect(Array.from(await arriving.whole)).toEqual(Array.from(bytes));
  });

  it('refuses a run holding a character outside the alphabet, and the whole answers as the platform does', async () => {
    const bad = `${text.slice(0, 40)}*${text.slice(41)}`;
    const arriving = base64ToArrivingBytes(bad, 8);
    await expect(arriving.copyRange(0, 10, new Uint8Array(10), 0)).resolves.toBeUndefined();
    await expect(arriving.copyRange(20, 40, new Uint8Array(20), 0)).rejects.toThrow(
      'did not arrive in order',
    );
    await expect(arriving.whole).rejects.toThrow();
  });
});
