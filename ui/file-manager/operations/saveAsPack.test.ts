// Saving slots as a sample pack against the real pack store: the saved pack, a cancel midway
// and a failed read both leave no pack behind.
import { deleteDB } from 'idb';
import { beforeEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { getSamplePack, listSamplePacks } from '../../packs-network';
import { closeLibraryDatabaseForTests, LIBRARY_DB_NAME } from '../../projects';
import { defaultPackName, saveSlotsAsPack } from './saveAsPack';

beforeEach(async () => {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
});

const wavOf = (slot: number) =>
  buildPcmWav(new Uint8Array([slot, 0, slot, 1]), 22050, 1, 16, false);

function run(
  slots: number[],
  slotWav = async (slot: number) => ({ name: `Sound ${slot}`, wav: wavOf(slot) }),
) {
  const token = { cancelled: false };
  const progress: string[] = [];
  const result = saveSlotsAsPack({
    slots,
    name: 'My Pack',
    description: '  ',
    token,
    slotWav,
    onProgress: (i, n, label) => progress.push(`${i}/${n} ${label}`),
    notify: () => undefined,
  });
  return { token, progress, result };
}

describe('saveSlotsAsPack', () => {
  it('saves the slots in ascending order as WAVs with their source', async () => {
    const { result, progress } = run([12, 3]);
    const saved = await result;
    expect(saved).toMatchObject({ outcome: 'saved', added: 2 });
    expect(progress).toEqual(['1/2 slot 3 — Sound 3', '2/2 slot 12 — Sound 12']);
    const pack = await getSamplePack((saved as { packId: string }).packId);
    expect(pack?.name).toBe('My Pack');
    expect(pack).not.toHaveProperty('description');
    expect(
      pack?.samples.map((s) => [s.name, s.sourceLabel, s.sampleRate, s.bitDepth, s.channels]),
    ).toEqual([
      ['Sound 3', 'slot 3', 22050, 16, 1],
      ['Sound 12', 'slot 12', 22050, 16, 1],
    ]);
  });

  it('a cancel after two of five slots leaves no pack behind', async () => {
    let reads = 0;
    const holder: { token?: { cancelled: boolean } } = {};
    const { token, result } = run([1, 2, 3, 4, 5], async (slot) => {
      if (++reads === 3) holder.token!.cancelled = true;
      return { name: `Sound ${slot}`, wav: wavOf(slot) };
    });
    holder.token = token;
    expect(await result).toEqual({ outcome: 'cancelled' });
    expect(await listSamplePacks()).toEqual([]);
  });

  it('a failed read removes the half-built pack and reports the error', async () => {
    const { result } = run([1, 2], async (slot) => {
      if (slot === 2) throw new Error('Request timed out');
      return { name: 'One', wav: wavOf(slot) };
    });
    await expect(result).rejects.toThrow('Request timed out');
    expect(await listSamplePacks()).toEqual([]);
  });

  it('names a new pack after the local date and time', () => {
    expect(defaultPackName(new Date(2026, 0, 5, 7, 3))).toBe('Pack 2026-01-05 07:03');
  });
});
