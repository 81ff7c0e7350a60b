// The upload queue's read-ahead: each file read once, the prepared read handed to its upload,
// a failed read ahead reported only by the upload that takes it.
import { describe, expect, it } from 'vitest';
import { FileReadAhead } from './fileReadAhead';

/** A file whose reads are counted; `fail` makes every read reject. */
function countedFile(text: string, fail = false) {
  const file = {
    reads: 0,
    arrayBuffer: () => {
      file.reads++;
      return fail
        ? Promise.reject(new Error(`cannot read ${text}`))
        : Promise.resolve(new TextEncoder().encode(text).buffer as ArrayBuffer);
    },
  };
  return file;
}
const text = async (bytes: Promise<ArrayBuffer>) => new TextDecoder().decode(await bytes);

describe('FileReadAhead', () => {
  it.each([
    ['taken without a read ahead', false, false],
    ['taken after its read ahead', true, false],
    ['prepared twice, then taken', true, true],
  ])('reads a file once when %s', async (_case, prepare, twice) => {
    const reads = new FileReadAhead<ReturnType<typeof countedFile>>();
    const file = countedFile('kick');
    if (prepare) reads.prepare(file);
    if (twice) reads.prepare(file);
    expect(await text(reads.take(file))).toBe('kick');
    expect(file.reads).toBe(1);
  });

  it('reads a file again when the read ahead was for another one, and forgets a dropped read', async () => {
    const reads = new FileReadAhead<ReturnType<typeof countedFile>>();
    const [a, b] = [countedFile('a'), countedFile('b')];
    reads.prepare(a);
    expect(await text(reads.take(b))).toBe('b');
    // the read for a was let go when b was taken
    expect(await text(reads.take(a))).toBe('a');
    expect([a.reads, b.reads]).toEqual([2, 1]);
    reads.prepare(b);
    reads.drop();
    await reads.take(b);
    expect(b.reads).toBe(3);
  });

  it('hands a failed read ahead to the upload that takes it, and to no one before', async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => void unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const reads = new FileReadAhead<ReturnType<typeof countedFile>>();
      const broken = countedFile('pad', true);
      reads.prepare(broken);
      // Node reports a rejection nobody handled once the turn that made it has run its
      // promise jobs, before the next turn starts: the read has failed by now, so a turn
      // later its report, had there been one, has come.
      expect(broken.reads).toBe(1);
      await new Promise((r) => setImmediate(r));
      expect(unhandled).toEqual([]);
      await expect(reads.take(broken)).rejects.toThrow('cannot read pad');
      expect(broken.reads).toBe(1);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});
