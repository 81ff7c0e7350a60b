// Meeting a fresh listing with the cached one: what is kept, re-read and counted.
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry, DeviceFileEntry, SampleMetadata } from '../../device';
import { cachedMetadataDiffers, planListSync } from './listSync';

const listed = (nodeId: number, name: string, size: number): DeviceFileEntry =>
  ({ nodeId, name, size, isDirectory: false, flags: 0 }) as DeviceFileEntry;

const cached = (
  nodeId: number,
  name: string,
  size: number,
  metadata?: SampleMetadata | null,
): CachedFileEntry => ({
  nodeId,
  name,
  size,
  isDirectory: false,
  flags: 0,
  slot: Number(name.slice(0, 3)) || null,
  metadata,
  sampleName: metadata?.name ?? '',
  cachedAt: 1,
});

describe('planListSync', () => {
  const previous = [
    cached(1, '001.pcm', 100, { name: 'kick', crc: 1 }), // unchanged
    cached(2, '002.pcm', 100, { name: 'snare', crc: 2 }), // resized on the device
    cached(3, '003.pcm', 100, null), // last read failed
    cached(4, '004.pcm', 100, { name: 'gone' }), // deleted on the device
    cached(5, '005.pcm', 100), // never read
  ];
  const fresh = [
    listed(1, '001.pcm', 100),
    listed(2, '002.pcm', 150),
    listed(3, '003.pcm', 100),
    listed(5, '005.pcm', 100),
    listed(9, '009.pcm', 70), // new
    listed(10, 'notes.txt', 5), // no slot
  ];

  it('keeps unchanged metadata, re-reads the rest, and counts each kind', () => {
    const plan = planListSync(fresh, previous);
    expect(plan.counts).toEqual({
      unchanged: 2,
      added: 2,
      changed: 2,
      removed: 1,
      metadataRetries: 1,
    });
    expect(plan.rows.map((r) => r.nodeId)).toEqual([1, 5, 9, 10, 2, 3]);
    expect(plan.rows[0]).toMatchObject({
      metadata: { name: 'kick', crc: 1 },
      sampleName: 'kick',
      slot: 1,
    });
    expect(plan.rows.find((r) => r.nodeId === 2)?.metadata).toBeUndefined();
    expect(plan.pending.map((r) => r.slot)).toEqual([2, 3, 5, 9]);
    expect(plan.validation.map((r) => r.slot)).toEqual([1]);
  });

  it('puts overrides over the fresh rows of their slots', () => {
    const plan = planListSync(fresh, previous, [
      { slot: 9, metadata: { name: 'new' }, sampleName: 'new' },
    ]);
    expect(plan.rows.find((r) => r.slot === 9)).toMatchObject({
      metadata: { name: 'new' },
      sampleName: 'new',
    });
    expect(plan.validation.map((r) => r.slot)).toEqual([1, 9]);
  });

  it('with no cache every sound is pending', () => {
    const plan = planListSync(fresh, []);
    expect(plan.counts).toMatchObject({ added: 6, unchanged: 0, removed: 0 });
    expect(plan.pending.map((r) => r.slot)).toEqual([1, 2, 3, 5, 9]);
  });
});

describe('cachedMetadataDiffers', () => {
  const base: SampleMetadata = {
    name: 'a',
    crc: 1,
    channels: 1,
    samplerate: 46875,
    regions: [{ 'sample.end': 5 }],
  };
  it.each<[string, SampleMetadata, boolean]>([
    ['same record', { ...base }, false],
    ['an untracked key', { ...base, 'sound.pan': 3 }, false],
    ['crc', { ...base, crc: 2 }, true],
    ['name', { ...base, name: 'b' }, true],
    ['play mode added', { ...base, 'sound.playmode': 'key' }, true],
    ['older sample mode key', { ...base, samplemode: 'multi' }, true],
    ['regions', { ...base, regions: [{ 'sample.end': 6 }] }, true],
  ])('%s: %s', (_name, fresh, differs) => {
    expect(cachedMetadataDiffers(base, fresh)).toBe(differs);
  });
});
