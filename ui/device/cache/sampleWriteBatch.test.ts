// The batched sample writes: sounds handed over while a transaction commits share the next one,
// every sound ends up stored as its own write would have stored it, and a failed transaction
// costs only the sound that made it fail.
import { describe, expect, it } from 'vitest';
import { getSampleData, putSampleRows, sampleDataRow, type SampleDataRow } from './sampleCache';
import { SampleWriteBatch } from './sampleWriteBatch';

const row = (serial: string, slot: number, bytes = 8) =>
  sampleDataRow(serial, slot, 100 + slot, new Uint8Array(bytes).fill(slot), null, null);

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
    { name: 'one sound', slots: [1], transactions: [[1]] },
    { name: 'sounds handed over together', slots: [1, 2, 3, 4], transactions: [[1], [2, 3, 4]] },
  ])('$name: the first commits alone, the rest in one transaction', async (c) => {
    const serial = `BATCH-${c.slots.length}`;
    const store = countingStore();
    const batch = new SampleWriteBatch(store.put);
    await Promise.all(c.slots.map((slot) => batch.write(row(serial, slot))));
    expect(store.transactions).toEqual(c.transactions);
    for (const slot of c.slots)
      expect(Array.from((await getSampleData(serial, slot))!.data)).toEqual(
        Array.from(row(serial, slot).data),
      );
  });

  it('writes the sounds of a failed transaction one by one: only the bad one fails', async () => {
    const serial = 'BATCH-BAD';
    const store = countingStore([3]);
    const batch = new SampleWriteBatch(store.put);
    const outcomes = await Promise.allSettled(
      [1, 2, 3, 4].map((slot) => batch.write(row(serial, slot))),
    );
    expect(outcomes.map((o) => o.status)).toEqual([
      'fulfilled',
      'fulfilled',
      'rejected',
      'fulfilled',
    ]);
    expect(store.transactions).toEqual([[1], [2, 3, 4], [2], [3], [4]]);
    for (const slot of [1, 2, 4]) expect(await getSampleData(serial, slot)).not.toBeNull();
    expect(await getSampleData(serial, 3)).toBeNull();
  });

  it('takes new sounds after it has gone idle', async () => {
    const serial = 'BATCH-AGAIN';
    const store = countingStore();
    const batch = new SampleWriteBatch(store.put);
    await batch.write(row(serial, 1));
    await Promise.all([batch.write(row(serial, 2)), batch.write(row(serial, 3))]);
    expect(store.transactions).toEqual([[1], [2], [3]]);
    expect(await getSampleData(serial, 3)).not.toBeNull();
  });
});
