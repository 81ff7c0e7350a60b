// Saving slots as a sample pack against the real pack store: the saved pack (16-bit WAVs, read
// back with soxi), a cancel midway and a failed read both leave no pack behind.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deleteDB } from 'idb';
import { beforeEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import {
  getSamplePack,
  listSamplePacks,
  closeLibraryDatabaseForTests,
  LIBRARY_DB_NAME,
} from '../../library';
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

  it('stores a 24-bit device sound as a 16-bit WAV with its real length', async () => {
    // half a second of 24-bit mono at 46,875 Hz: a ramp whose top bytes are the 16-bit values
    const frames = 23_437;
    const pcm = new Uint8Array(frames * 3);
    for (let f = 0; f < frames; f++) {
      const v = ((f % 200) - 100) * 256;
      pcm[f * 3] = 0;
      pcm[f * 3 + 1] = v & 0xff;
      pcm[f * 3 + 2] = (v >> 8) & 0xff;
    }
    const deep = buildPcmWav(pcm, 46_875, 1, 24, false);
    const saved = await run([7], async () => ({ name: 'Deep', wav: deep })).result;
    const pack = await getSamplePack((saved as { packId: string }).packId);
    const sample = pack!.samples[0];
    expect([sample.bitDepth, sample.sampleRate, sample.channels]).toEqual([16, 46_875, 1]);
    const file = join(mkdtempSync(join(tmpdir(), 'pack-16-')), 'deep.wav');
    writeFileSync(file, sample.audioData);
    const soxi = (flag: string) => execFileSync('soxi', [flag, file]).toString().trim();
    expect([soxi('-b'), soxi('-r'), soxi('-s')]).toEqual(['16', '46875', String(frames)]);
    const view = new DataView(sample.audioData.buffer, sample.audioData.byteOffset);
    expect(view.getInt16(44 + 2 * 150, true)).toBe(50 * 256);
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
