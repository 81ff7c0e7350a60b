import { openDB } from 'idb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { crc32 } from '../../core';
import {
  diffFileLists,
  getDeviceCache,
  saveDeviceCache,
  toCachedFileEntry,
  type CachedFileEntry,
} from './deviceCache';
import {
  factorySoundCategory,
  FACTORY_SOUND_NAMES,
  getFactorySound,
  getFactorySoundCount,
  getFactorySoundName,
  getSoundDisplayName,
  isFactorySound,
} from './factorySounds';
import {
  clearDeviceSampleCache,
  deleteSampleCacheDatabase,
  deleteDecodedAudioIfGeneration,
  getDecodedAudio,
  getSampleCacheEntries,
  getSampleCacheStats,
  getSampleData,
  getSampleDataBatch,
  purgeOldDecodedAudio,
  putDecodedAudio,
  putSampleRows,
  SAMPLE_CACHE_DB,
  SampleChecksumMismatch,
  sampleCacheKey,
  sampleDataRow,
  setSampleData,
  type DecodedAudioRow,
} from './sampleCache';
import { SampleWriteBatch } from './sampleWriteBatch';
import { slotFromFileName, slotFromPcmName } from './slotNames';

beforeEach(deleteSampleCacheDatabase);
afterEach(() => vi.restoreAllMocks());

describe('sample cache database', () => {
  it('upgrades an old database by copying its sample rows into the meta store', async () => {
    const old = await openDB(SAMPLE_CACHE_DB, 1, {
      upgrade(db) {
        const s = db.createObjectStore('sampleData', { keyPath: 'key' });
        s.createIndex('serial', 'serial');
        s.createIndex('serial_slot', ['serial', 'slot'], { unique: true });
        s.createIndex('cachedAt', 'cachedAt');
      },
    });
    for (const slot of [3, 1]) {
      await old.put('sampleData', {
        key: sampleCacheKey('OLD', slot),
        serial: 'OLD',
        slot,
        nodeId: slot,
        data: new Uint8Array(10 * slot),
        size: 10 * slot,
        metadata: { name: `s${slot}` },
        cachedAt: 1,
        checksum: 7,
      });
    }
    old.close();

    expect(await getSampleCacheStats('OLD')).toEqual({
      cachedCount: 2,
      cachedSize: 40,
      cachedSlots: [1, 3],
    });
    const entries = await getSampleCacheEntries('OLD');
    expect(entries.every((e) => !('data' in e))).toBe(true);
    expect((await getSampleData('OLD', 3))?.data.length).toBe(30);
    // the decoded-audio store was created by the same upgrade
    await putDecodedAudio(decoded(5, 99));
    expect(await getDecodedAudio(5, 99)).not.toBeNull();
  });

  it('checks expectations when reading rows, singly and in batches', async () => {
    const sound = new Uint8Array([1, 2, 3, 4]);
    const crc = crc32(sound);
    await setSampleData('ABC', 7, 7, sound, { crc });
    expect(sampleCacheKey('ABC', 7)).toBe('ABC_007');
    expect((await getSampleData('ABC', 7))?.checksum).toBe(crc);
    expect(await getSampleData('ABC', 7, { expectedSize: 5 })).toBeNull();
    expect(await getSampleData('ABC', 7, { expectedCrc: crc + 1 })).toBeNull();
    expect(await getSampleData('ABC', 7, { expectedSize: 4, expectedCrc: crc })).not.toBeNull();
    await setSampleData('ABC', 8, 8, new Uint8Array(2), null);
    const batch = await getSampleDataBatch('ABC', [7, 8, 9], new Map([[8, { expectedSize: 3 }]]));
    expect([...batch.keys()]).toEqual([7]);
  });

  it.each([
    // [case, checksum given (undefined: the record's "crc"), record, stored, checksum kept]
    ["bytes matching the record's crc", undefined, { crc: 'own' }, true, 'own'],
    ["one flipped bit against the record's crc", undefined, { crc: 'flipped' }, false, null],
    ['an explicit checksum the bytes do not match', 'flipped', { crc: 'own' }, false, null],
    ['an explicit checksum the bytes match', 'own', { crc: 'flipped' }, true, 'own'],
    ['no checksum at all', null, null, true, null],
    ['a crc that is not a number', undefined, { crc: '123' }, true, null],
  ] as const)('stores a sound filed under %s only when they match', async (...c) => {
    const [, given, record, stored, kept] = c;
    const sound = Uint8Array.from({ length: 64 }, (_, i) => i * 5);
    const flipped = sound.slice();
    flipped[40] ^= 0x10;
    const crcOf = (v: unknown) =>
      v === 'own' ? crc32(sound) : v === 'flipped' ? crc32(flipped) : v;
    const metadata = record && { crc: crcOf(record.crc) as number };
    const earlier = new Uint8Array([9, 9]);
    await setSampleData('CHK', 4, 4, earlier, null);
    const write =
      given === undefined
        ? setSampleData('CHK', 4, 4, sound, metadata)
        : setSampleData('CHK', 4, 4, sound, metadata, crcOf(given));
    if (stored) await write;
    else await expect(write).rejects.toThrow(SampleChecksumMismatch);
    const row = await getSampleData('CHK', 4);
    expect(row?.data).toEqual(stored ? sound : earlier);
    expect(row?.checksum).toBe(stored ? (kept === null ? null : crc32(sound)) : null);
    expect((await getSampleCacheEntries('CHK')).map((e) => e.size)).toEqual([
      stored ? sound.length : earlier.length,
    ]);
  });

  it('names the refused sound, and a batched write stores the others', async () => {
    const good = (slot: number) => new Uint8Array(8).fill(slot);
    const rows = [1, 2, 3].map((slot) =>
      sampleDataRow('BAT', slot, slot, good(slot), { crc: crc32(good(slot)) }),
    );
    rows[1] = { ...rows[1], data: good(7) };
    await expect(putSampleRows(rows)).rejects.toThrow(
      'The bytes of the sound in slot 2 do not match the checksum they were filed under, so they were not stored.',
    );
    expect((await getSampleCacheStats('BAT')).cachedCount).toBe(0);
    const batch = new SampleWriteBatch();
    const settled = Promise.allSettled(rows.map((r) => batch.write(r)));
    batch.end();
    expect((await settled).map((s) => s.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
    expect((await getSampleCacheStats('BAT')).cachedSlots).toEqual([1, 3]);
  });

  it('clears one device without touching another', async () => {
    await setSampleData('A', 1, 1, new Uint8Array(3), null);
    await setSampleData('B', 1, 1, new Uint8Array(5), null);
    await clearDeviceSampleCache('A');
    expect((await getSampleCacheStats('A')).cachedCount).toBe(0);
    expect(await getSampleCacheStats('B')).toEqual({
      cachedCount: 1,
      cachedSize: 5,
      cachedSlots: [1],
    });
    expect(await getSampleData('A', 1)).toBeNull();
  });

  it('guards decoded audio by crc and generation, and purges old rows', async () => {
    await putDecodedAudio(decoded(1, 100), () => ({ proceed: true, generation: 2 }));
    await putDecodedAudio(decoded(2, 100), () => ({ proceed: false, generation: 3 }));
    expect(await getDecodedAudio(1, 101)).toBeNull();
    expect((await getDecodedAudio(1, 100))?._generation).toBe(2);
    expect(await getDecodedAudio(2, 100)).toBeNull();
    expect(await deleteDecodedAudioIfGeneration(1, 1)).toBe(false);
    expect(await deleteDecodedAudioIfGeneration(1, 2)).toBe(true);
    expect(await deleteDecodedAudioIfGeneration(1, 2)).toBe(false);
    await putDecodedAudio({ ...decoded(3, 1), cachedAt: Date.now() - 31 * 86_400_000 });
    await putDecodedAudio(decoded(4, 1));
    expect(await purgeOldDecodedAudio()).toBe(1);
    expect(await getDecodedAudio(4, 1)).not.toBeNull();
  });
});

function decoded(soundId: number, crc32: number): DecodedAudioRow {
  return {
    soundId,
    crc32,
    numberOfChannels: 1,
    sampleRate: 46875,
    length: 2,
    channelData: [new Float32Array([0, 1])],
    rootNote: 60,
    tngeMetadata: null,
    cachedAt: Date.now(),
  };
}

describe('device listing cache', () => {
  const entry = (
    nodeId: number,
    size: number,
    extra: Partial<CachedFileEntry> = {},
  ): CachedFileEntry => ({
    ...toCachedFileEntry({
      nodeId,
      name: `${String(nodeId).padStart(3, '0')}.pcm`,
      size,
      isDirectory: false,
      flags: 0,
    }),
    ...extra,
  });

  it('sorts a listing against the cache by node id', () => {
    const cached = [
      entry(1, 10, { metadata: { name: 'a' }, sampleName: 'a' }),
      entry(2, 10),
      entry(3, 10, { metadata: null }),
      entry(4, 1),
    ];
    const current = [entry(1, 10), entry(2, 11), entry(3, 10), entry(5, 1)];
    const diff = diffFileLists(current, cached);
    expect(diff.added.map((e) => e.nodeId)).toEqual([5]);
    expect(diff.removed.map((e) => e.nodeId)).toEqual([4]);
    expect(diff.changed.map((e) => e.nodeId)).toEqual([2, 3]);
    expect(diff.unchanged).toHaveLength(1);
    expect(diff.unchanged[0]).toMatchObject({
      nodeId: 1,
      metadata: { name: 'a' },
      sampleName: 'a',
      slot: 1,
    });
  });

  it('stores an entry per serial with a fresh update time', async () => {
    await saveDeviceCache({
      serial: 'S',
      soundsFolderId: 1000,
      files: [entry(9, 3)],
      lastUpdated: 0,
    });
    const stored = await getDeviceCache('S');
    expect(stored?.files[0].slot).toBe(9);
    expect(stored?.lastUpdated).toBeGreaterThan(0);
    expect(await getDeviceCache('nobody')).toBeNull();
  });

  it.each([
    ['7.pcm', 7, null],
    ['012.PCM', 12, 12],
    ['12 kick.wav', 12, null],
    ['kick.wav', null, null],
    ['1234.pcm', null, null],
  ])('slot of %s: file name %s, pcm name %s', (name, fromFile, fromPcm) => {
    expect(slotFromFileName(name)).toBe(fromFile);
    expect(slotFromPcmName(name)).toBe(fromPcm);
  });
});

describe('factory sounds', () => {
  it('fills the nine ranges with the known first and last names', () => {
    expect(getFactorySoundCount()).toBe(471);
    expect(FACTORY_SOUND_NAMES[0]).toEqual([1, '001 ark kick.wav']);
    expect(getFactorySound(898)).toEqual({
      id: 898,
      name: 'rigo mel d 94',
      filename: '898 rigo mel d 94.wav',
      category: 'loops',
    });
    expect(getFactorySoundName(164)).toBe('ep 40 snare b');
    expect(getFactorySoundName(99)).toBe('Unknown Sound 99');
    expect(isFactorySound(56)).toBe(false);
    expect(factorySoundCategory(99)).toBe('percussion');
    expect(factorySoundCategory(701)).toBe('vox-fx');
  });

  it('gives display names for every kind of id', () => {
    expect(getSoundDisplayName(1)).toBe('ark kick');
    expect(getSoundDisplayName(2)).toBe('kicks 002');
    expect(getSoundDisplayName(1001)).toBe('Synth 1001');
    expect(getSoundDisplayName(950)).toBe('Sound 950');
  });
});
