// Placement verdicts and free-slot order for the three models, and pad reference rewriting.
import { describe, expect, it } from 'vitest';
import { decodeProject } from '../../project-codec';
import { writeTar } from '../../testing/device-emulator';
import { freeSlotSearchOrder, planRestorePlacements, restoreZoneFor } from './planRestore';
import type { RestoreSlotInfo } from './restoreTypes';
import {
  collectTarSoundIds,
  rewriteTarPadReferences,
  scanTarPadReferences,
} from './tarPadReferences';

const s = (slot: number, size: number, digest?: number, name?: string): RestoreSlotInfo => ({
  slot,
  size,
  ...(digest !== undefined ? { digest } : {}),
  ...(name ? { name } : {}),
});

describe('restore zones', () => {
  it.each([
    ['EP-133', 0, 900, [900, 999, 1, 899]],
    ['EP-1320', 220, 221, [221, 999, 221, 999]],
    ['EP-40', 0, 900, [900, 999, 1, 899]],
    ['something else', 0, 900, [900, 999, 1, 899]],
  ])('%s', (model, rom, start, [first, lastUser, low, last]) => {
    const zone = restoreZoneFor(model);
    expect(zone).toEqual({ romLockedMax: rom, userSlotStart: start, maxSlot: 999 });
    const order = freeSlotSearchOrder(zone);
    expect([order[0], order[999 - start], order[1000 - start] ?? order[0], order.at(-1)]).toEqual([
      first,
      lastUser,
      low,
      last,
    ]);
    expect(new Set(order).size).toBe(order.length);
  });
});

describe('placement verdicts', () => {
  const ep133 = { ...restoreZoneFor('EP-133'), overwriteCollisions: false };

  it('writes back only the settings of a sound whose bytes are already in place, and reuses only a full match', () => {
    const looped = { 'sound.playmode': 'key', 'envelope.release': 15 };
    const backup = [
      { ...s(1, 100, 11), settings: looped },
      { ...s(2, 100, 22), settings: looped },
      { ...s(3, 100, 33), settings: looped },
      { ...s(4, 100, 44) },
    ];
    const device = [
      // Same bytes, settings lost (a refused settings write): only the settings go back.
      { ...s(1, 100, 11), settings: { name: 'a', crc: 11 } },
      // Same bytes and settings, extra device keys: nothing to do.
      { ...s(2, 100, 22), settings: { ...looped, name: 'b', crc: 22 } },
      // Slot 3's bytes sit in 905 with other settings: not a reuse, so slot 3 gets an upload.
      { ...s(905, 100, 33), settings: { 'sound.playmode': 'oneshot', 'envelope.release': 15 } },
      // Settings unknown on the backup side: bytes decide.
      { ...s(4, 100, 44), settings: { 'sound.playmode': 'legato' } },
    ];
    const plan = planRestorePlacements(backup, device, ep133);
    expect(plan.placements.map((p) => [p.backupSlot, p.kind, p.targetSlot])).toEqual([
      [1, 'settings', 1],
      [2, 'skip', 2],
      [3, 'upload', 3],
      [4, 'skip', 4],
    ]);
    expect([plan.bytesToUpload, plan.bytesSaved]).toEqual([100, 300]);
  });
  const ep1320 = { ...restoreZoneFor('EP-1320'), overwriteCollisions: true };

  it.each<[string, RestoreSlotInfo[], RestoreSlotInfo[], object, string[]]>([
    [
      'identical content in its slot is skipped',
      [s(5, 10, 1)],
      [s(5, 10, 1)],
      ep133,
      ['skip 5->5'],
    ],
    [
      'content elsewhere is reused, own slot left alone',
      [s(12, 10, 7)],
      [s(12, 10, 8, 'x'), s(905, 10, 7)],
      ep133,
      ['reuse 12->905'],
    ],
    [
      'an empty own slot with content elsewhere is still reused',
      [s(3, 10, 7)],
      [s(905, 10, 7)],
      ep133,
      ['reuse 3->905'],
    ],
    ['a free own slot takes an upload', [s(3, 10, 7)], [], ep133, ['upload 3->3']],
    [
      'a different sound sends it to the first user slot',
      [s(3, 10, 7)],
      [s(3, 11, 9, 'x')],
      ep133,
      ['relocate 3->900'],
    ],
    [
      'reserved project slots are not handed out',
      [s(3, 10, 7)],
      [s(3, 11, 9, 'x')],
      { ...ep133, reservedSlots: new Set([900, 901]) },
      ['relocate 3->902'],
    ],
    [
      'ROM slot on EP-1320 is never overwritten',
      [s(15, 10, 7)],
      [s(15, 10, 8, 'f')],
      ep1320,
      ['relocate 15->221'],
    ],
    ['an empty ROM slot is not uploaded to', [s(15, 10, 7)], [], ep1320, ['relocate 15->221']],
    [
      'an unidentified device sound is never overwritten',
      [s(30, 10, 7)],
      [s(30, 12)],
      ep1320,
      ['relocate 30->221'],
    ],
    [
      'overwrite limited to reviewed slots',
      [s(300, 10, 7), s(301, 10, 7)],
      [s(300, 9, 1, 'a'), s(301, 9, 2, 'b')],
      { ...ep1320, overwriteOnly: new Set([301]) },
      ['relocate 300->221', 'overwrite 301->301'],
    ],
  ])('%s', (_title, backup, device, options, expected) => {
    const plan = planRestorePlacements(backup, device, options as typeof ep133);
    expect(plan.placements.map((p) => `${p.kind} ${p.backupSlot}->${p.targetSlot}`)).toEqual(
      expected,
    );
  });

  it('names collision reasons and totals the bytes', () => {
    const plan = planRestorePlacements(
      [s(1, 10, 1), s(2, 20, 2), s(3, 30, undefined), s(4, 40, 4), s(5, 50, 5)],
      [s(1, 10, 1), s(2, 21, undefined), s(3, 30, 9, 'n'), s(4, 40, 8, 'm'), s(6, 50, 5)],
      { ...restoreZoneFor('EP-133'), overwriteCollisions: false },
    );
    expect(plan.collisions).toEqual([
      { slot: 2, reason: 'unidentified' },
      { slot: 3, reason: 'unverified', deviceName: 'n' },
      { slot: 4, reason: 'different', deviceName: 'm' },
    ]);
    expect(plan.bytesSaved).toBe(10 + 50);
    expect(plan.bytesToUpload).toBe(20 + 30 + 40);
    expect([...plan.remap]).toEqual([
      [2, 900],
      [3, 901],
      [4, 902],
      [5, 6],
    ]);
  });

  it('marks samples unplaceable when every slot is taken', () => {
    const device = Array.from({ length: 999 }, (_, i) => s(i + 1, 4, i + 1000, 'x'));
    const plan = planRestorePlacements([s(7, 10, 1)], device, {
      ...restoreZoneFor('EP-133'),
      overwriteCollisions: false,
    });
    expect(plan.unplaceable).toEqual([7]);
  });
});

describe('pad references in project tars', () => {
  const pad = (id: number) =>
    Uint8Array.from({ length: 27 }, (_, i) => (i === 1 ? id & 0xff : i === 2 ? id >> 8 : 0));
  const tar = writeTar([
    { name: 'pads' },
    { name: 'pads/a/p01', data: pad(12) },
    { name: 'pads/b/p12', data: pad(905) },
    { name: 'pads/c/p13', data: pad(12) },
    { name: 'pads/d/p02', data: pad(1000) },
    { name: 'pads/d/p03', data: pad(0) },
    { name: 'settings', data: new Uint8Array(222) },
  ]);

  it('finds sample references only', () => {
    expect(scanTarPadReferences(tar).map((r) => `${r.path}=${r.soundId}`)).toEqual([
      'pads/a/p01=12',
      'pads/b/p12=905',
    ]);
    expect(collectTarSoundIds(tar)).toEqual([12, 905]);
  });

  it('names each member as the tar walk does, so it finds the pads the project decode finds', async () => {
    const named = writeTar([
      { name: './pads/a/p01', data: pad(7) },
      { name: 'p02', data: pad(8) },
      { name: 'pads/c/p03', data: pad(9) },
    ]);
    // the second header keeps "pads/b" in the ustar prefix field, checksum made good again
    const second = 512 * 2;
    named.set(new TextEncoder().encode('pads/b'), second + 345);
    let sum = 0;
    for (let i = 0; i < 512; i++) sum += i >= 148 && i < 156 ? 0x20 : named[second + i];
    named.set(new TextEncoder().encode(sum.toString(8).padStart(6, '0') + '\0 '), second + 148);
    const decoded = await decodeProject(named, 'P01');
    const decodedPads = Object.entries(decoded.groups).flatMap(([group, pads]) =>
      pads.map((p) => `pads/${group}/p${String(p.padNumber).padStart(2, '0')}=${p.soundId}`),
    );
    expect(decodedPads).toEqual(['pads/c/p03=9']);
    expect(scanTarPadReferences(named).map((r) => `${r.path}=${r.soundId}`)).toEqual(decodedPads);
  });

  it('stops where a damaged tar stops the walk', () => {
    const damaged = tar.slice();
    damaged[512 * 3 + 10] ^= 0xff; // the header of pads/b/p12
    expect(scanTarPadReferences(damaged).map((r) => r.path)).toEqual(['pads/a/p01']);
    expect(collectTarSoundIds(tar.subarray(0, 512 * 3 + 100))).toEqual([12]);
  });

  it('swaps references without cascading and leaves other bytes alone', () => {
    const { tar: out, changes } = rewriteTarPadReferences(
      tar,
      new Map([
        [12, 905],
        [905, 12],
      ]),
    );
    expect(changes).toEqual([
      { path: 'pads/a/p01', from: 12, to: 905 },
      { path: 'pads/b/p12', from: 905, to: 12 },
    ]);
    expect(collectTarSoundIds(out)).toEqual([12, 905]);
    expect(scanTarPadReferences(out).map((r) => r.soundId)).toEqual([905, 12]);
    const differing = out.reduce((n, b, i) => n + (b !== tar[i] ? 1 : 0), 0);
    expect(differing).toBe(4);
    expect(() => rewriteTarPadReferences(tar, new Map([[12, 1000]]))).toThrow(
      'Invalid remap target 1000 for slot 12',
    );
  });
});
