// The batched sample writes: sounds are held until a bound of bytes or the run's end and then
// share one transaction, every sound ends up stored as its own write would have stored it, and
// a failed transaction costs only the sound that made it fail.
import { describe, expect, it } from 'vitest';
import { getSampleData, putSampleRows, sampleDataRow, type SampleDataRow } from './sampleCache';
import { SampleWriteBatch } from './sampleWriteBatch';

const BYTES = 8;
const row = (serial: string, slot: number) =>
  sampleDataRow(serial, slot, 100 + slot, new Uint8Array(BYTES).fill(slot), null, null);

/** A store that records each transaction's slots and fails any holding a slot of `bad`. */
function countingStore(bad: readonly number[] = []) {
  const transactions: number[][] = [];
  const put = async (rows: readonly SampleDataRow[]) => {
    transactions.push(rows.map((r) => r.slot));
    await new Promise((r) => setTimeout(r, 1));
    if (rows.some((r) => bad.includes(r.slot))) throw new Error('quota exceeded');
    await putSampleRows(rows);
  };
  return { transactions, put };
}

describe('SampleWriteBatch', () => {
  it.each([
    { name: 'under the bound', slots: [1, 2, 3], bound: 64, before: [], after: [[1, 2, 3]] },
    {
      name: 'over it',
      slots: [1, 2, 3, 4, 5],
      bound: 16,
      before: [
        [1, 2],
        [3, 4],
      ],
      after: [[5]],
    },
    { name: 'nothing held', slots: [1, 2], bound: 16, before: [[1, 2]], after: [] },
  ])('$name: a transaction per bound of bytes, the rest at the end', async (c) => {
    const serial = `BATCH-${c.slots.length}-${c.bound}`;
    const store = countingStore();
    const batch = new SampleWriteBatch(store.put, c.bound);
    const writes = c.slots.map((slot) => batch.write(row(serial, slot)));
    expect(store.transactions).toEqual(c.before);
    batch.end();
    await Promise.all(writes);
    expect(store.transactions).toEqual([...c.before, ...c.after]);
    for (const slot of c.slots)
      expect(Array.from((await getSampleData(serial, slot))!.data)).toEqual(
        Array.from(row(serial, slot).data),
      );
  });

  it('writes a sound handed over after the end at once', async () => {
    const serial = 'BATCH-LATE';
    const store = countingStore();
    const batch = new SampleWriteBatch(store.put, 1024);
    batch.end();
    await batch.write(row(serial, 7));
    expect(store.transactions).toEqual([[7]]);
    expect(await getSampleData(serial, 7)).not.toBeNull();
  });

  it('writes the sounds of a failed transaction one by one: only the bad one fails', async () => {
    const serial = 'BATCH-BAD';
    const store = countingStore([3]);
    const batch = new SampleWriteBatch(store.put, 1024);
    const writes = [1, 2, 3, 4].map((slot) => batch.write(row(serial, slot)));
    batch.end();
    const outcomes = await Promise.allSettled(writes);
    expect(outcomes.map((o) => o.status)).toEqual([
      'fulfilled',
      'fulfilled',
      'rejected',
      'fulfilled',
    ]);
    expect(store.transactions).toEqual([[1, 2, 3, 4], [1], [2], [3], [4]]);
    for (const slot of [1, 2, 4]) expect(await getSampleData(serial, slot)).not.toBeNull();
    expect(await getSampleData(serial, 3)).toBeNull();
  });
});
