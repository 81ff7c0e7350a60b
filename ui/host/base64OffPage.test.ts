// Base64 decoded by the worker gives the page's bytes, through every way a reader asks, and the
// page decodes itself where the worker cannot start or stops answering.
import { afterEach, describe, expect, it } from 'vitest';
import { base64ToArrivingBytes, bytesToBase64 } from './base64';
import { type Base64Request, decodeInChunks } from './base64Chunks';
import { base64ToArrivingBytesOffPage, setBase64WorkerFactory } from './base64OffPage';

/** A stand-in worker that runs the real chunk decoder; `failAfter` chunks then it errors. */
function fakeWorker(counts: { texts: number; chunks: number }, failAfter = Infinity) {
  let sent = 0;
  const fake = {
    onmessage: null as ((e: { data: unknown }) => void) | null,
    onerror: null as (() => void) | null,
    onmessageerror: null,
    terminate() {},
    postMessage(request: Base64Request) {
      // A worker that has failed takes no more messages.
      if (sent > failAfter) return;
      counts.texts++;
      decodeInChunks(request, (reply) => {
        if ('bytes' in reply && ++sent > failAfter) return;
        if ('bytes' in reply) counts.chunks++;
        setTimeout(() => fake.onmessage?.({ data: reply }), 0);
      });
      if (sent > failAfter) setTimeout(() => fake.onerror?.(), 0);
    },
  };
  return fake as unknown as Worker;
}

const CHUNK = 64; // characters: 48 bytes a chunk, so a small fixture crosses many chunks
const song = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 151 + (i >> 7)) & 255);

/** Every way of reading: ranges cut across chunks and the padded tail, the head, the whole. */
async function readAllWays(arriving: ReturnType<typeof base64ToArrivingBytesOffPage>) {
  const ranges: number[][] = [];
  for (let from = 0; from < arriving.size; from += 37) {
    const to = Math.min(arriving.size, from + 101);
    const into = new Uint8Array(to - from + 3);
    await arriving.copyRange(from, to, into, 3);
    ranges.push(Array.from(into.subarray(3)));
  }
  const head = Array.from((await arriving.upTo(100)).subarray(0, 100));
  return { ranges, head, whole: Array.from(await arriving.whole) };
}

afterEach(() => setBase64WorkerFactory(null));

describe('Base64 decoded off the page', () => {
  it.each([
    ['by the worker', Infinity],
    ['by the page after the worker fails mid-way', 11],
    ['by the page when the worker fails at once', 0],
  ])('gives the page decoder’s bytes %s', async (_, failAfter) => {
    // Lengths leave 0, 1 and 2 bytes in the padded last quad.
    for (const n of [1200, 1201, 1202]) {
      const counts = { texts: 0, chunks: 0 };
      setBase64WorkerFactory(() => fakeWorker(counts, failAfter));
      const text = bytesToBase64(song(n));
      const mine = await readAllWays(base64ToArrivingBytesOffPage(text, CHUNK));
      const page = await readAllWays(base64ToArrivingBytes(text, CHUNK));
      expect(mine).toEqual(page);
      expect(mine.whole).toEqual(Array.from(song(n)));
      // Chunks after a failure come from the page: the worker sent only those before it.
      const chunks = Math.ceil((text.length - 4) / CHUNK);
      expect(counts.chunks).toBe(Math.min(failAfter, chunks));
      // The text goes in parts of 8 chunks, one message each, while the worker answers.
      if (!Number.isFinite(failAfter)) expect(counts.texts).toBe(Math.ceil(chunks / 8));
      setBase64WorkerFactory(null);
    }
  });

  it('decodes on the page when no worker can start', async () => {
    setBase64WorkerFactory(() => {
      throw new Error('no workers here');
    });
    const text = bytesToBase64(song(1000));
    expect(Array.from(await base64ToArrivingBytesOffPage(text, CHUNK).whole)).toEqual(
      Array.from(song(1000)),
    );
  });

  it('sends a short text to no worker', async () => {
    const counts = { texts: 0, chunks: 0 };
    setBase64WorkerFactory(() => fakeWorker(counts));
    const text = bytesToBase64(song(100));
    expect(Array.from(await base64ToArrivingBytesOffPage(text, CHUNK).whole)).toEqual(
      Array.from(song(100)),
    );
    expect(counts.texts).toBe(0);
  });

  it('refuses ranges and ends the whole as the platform does on a character outside the alphabet', async () => {
    setBase64WorkerFactory(() => fakeWorker({ texts: 0, chunks: 0 }));
    const good = bytesToBase64(song(1200));
    const bad = `${good.slice(0, 500)}*${good.slice(501)}`;
    const arriving = base64ToArrivingBytesOffPage(bad, CHUNK);
    await expect(arriving.copyRange(0, 1200, new Uint8Array(1200), 0)).rejects.toThrow(
      'did not arrive in order',
    );
    await expect(arriving.upTo(1200)).rejects.toThrow('did not arrive in order');
    await expect(arriving.whole).rejects.toThrow();
  });
});
