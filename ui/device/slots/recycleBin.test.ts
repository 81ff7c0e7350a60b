// The recycle bin database: keys, order per device, retention boundary, emptying.
import { afterEach, describe, expect, it } from 'vitest';
import {
  addToRecycleBin,
  cleanupRecycleBin,
  closeRecycleBin,
  emptyRecycleBin,
  getRecycleBinCount,
  getRecycleBinItem,
  getRecycleBinItems,
  removeFromRecycleBin,
  RECYCLE_BIN_DB,
} from './recycleBin';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 11, 17, 10, 0, 0);
const bytes = (n: number) => new Uint8Array(n).map((_, i) => i & 0xff);

afterEach(async () => {
  await closeRecycleBin();
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase(RECYCLE_BIN_DB);
    request.onsuccess = request.onerror = () => resolve();
  });
});

describe('recycle bin store', () => {
  it('keys items by serial, padded slot and time, and keeps every delete of a slot', async () => {
    const first = await addToRecycleBin('SER', 12, 1012, 'kick', bytes(10), { channels: 1 }, NOW);
    await addToRecycleBin('SER', 12, 1012, 'kick 2', bytes(4), null, NOW + 5);
    await addToRecycleBin('OTHER', 3, 1003, 'hat', bytes(2), null, NOW + 9);
    expect(first.key).toBe(`SER_012_${NOW}`);
    const items = await getRecycleBinItems('SER');
    expect(items.map((i) => [i.name, i.size])).toEqual([
      ['kick 2', 4],
      ['kick', 10],
    ]);
    const again = await getRecycleBinItem(first.key);
    expect(Array.from(again!.data)).toEqual(Array.from(bytes(10)));
    expect(again!.metadata).toEqual({ channels: 1 });
    expect(await getRecycleBinCount('SER')).toBe(2);
    await removeFromRecycleBin(first.key);
    expect(await getRecycleBinItem(first.key)).toBeNull();
    await emptyRecycleBin('SER');
    expect(await getRecycleBinCount('SER')).toBe(0);
    expect(await getRecycleBinCount('OTHER')).toBe(1);
  });

  it('refuses a second item under the same key instead of overwriting it', async () => {
    await addToRecycleBin('SER', 1, 1001, 'a', bytes(1), null, NOW);
    await expect(addToRecycleBin('SER', 1, 1001, 'b', bytes(1), null, NOW)).rejects.toThrow();
    expect((await getRecycleBinItems('SER')).map((i) => i.name)).toEqual(['a']);
  });

  it.each([
    ['exactly at the retention age', 30 * DAY, true],
    ['one millisecond younger', 30 * DAY - 1, false],
    ['older', 45 * DAY, true],
  ])('an item deleted %s is removed: %s', async (_name, age, removed) => {
    await addToRecycleBin('A', 1, 1, 'old', bytes(1), null, NOW - age);
    await addToRecycleBin('B', 2, 2, 'fresh', bytes(1), null, NOW);
    expect(await cleanupRecycleBin(30, NOW)).toBe(removed ? 1 : 0);
    expect(await getRecycleBinCount('A')).toBe(removed ? 0 : 1);
    expect(await getRecycleBinCount('B')).toBe(1);
  });

  it('answers empty results when the database cannot open, and retries later', async () => {
    const original = indexedDB.open.bind(indexedDB);
    indexedDB.open = () => {
      throw new Error('blocked');
    };
    try {
      expect(await getRecycleBinItems('SER')).toEqual([]);
      expect(await getRecycleBinCount('SER')).toBe(0);
      expect(await cleanupRecycleBin(30)).toBe(0);
    } finally {
      indexedDB.open = original;
    }
    await addToRecycleBin('SER', 1, 1, 'later', bytes(1), null, NOW);
    expect(await getRecycleBinCount('SER')).toBe(1);
  });
});
