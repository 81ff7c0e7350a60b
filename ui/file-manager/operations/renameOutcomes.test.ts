// What a rename says when the device did not finish it as asked: a cable pulled at its write
// leaves whether the slot was renamed not known (said so, never the bare transport error), and a
// take recorded over the slot at the write itself now carries the name (said so too).
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { closeRecycleBin, deleteSampleCacheDatabase } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import type { EmulatedModel } from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';

let serials = 0;

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

async function setUp(model: EmulatedModel) {
  const serial = `REN-${model}-${++serials}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [
      { slot: 300, metadata: { name: 'Old Snare' } },
      { slot: 305, metadata: { name: 'Old Hat' } },
    ],
  });
  const page = pageWorkOver(opsOf(session));
  await page.fm.connected(serial, model);
  await until(
    () => !!page.fm.rowOf(300)?.metadata && !page.fm.getState().isLoadingMetadata,
    'the rows',
  );
  return { session, ...page };
}

/** The request that writes slot 300's record. */
const recordWrite = (r: { sub?: number; phase?: number; fileId?: number }) =>
  r.sub === 7 && (r.phase === 1 || r.phase === 4) && r.fileId === 300;

describe.each<EmulatedModel>(['EP-133', 'EP-1320', 'EP-40'])('%s: a rename', (model) => {
  it.each([
    ['after the device renamed it', true],
    ['before the device acted on it', false],
  ])('cut off at its write (%s) says whether it was renamed is not known', async (_when, acted) => {
    const { session, fm, work } = await setUp(model);
    session.emulator.addFault({
      when: recordWrite,
      action: { kind: 'disconnect', afterActing: acted },
    });
    expect(await work.rename(300, 'Renamed')).toBe(false);
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe(acted ? 'Renamed' : 'Old Snare');
    expect(fm.getState().error).toMatch(
      /^Whether slot 300 was renamed to "Renamed" is not known: the device stopped answering during the rename \(.+\)\. Once the device is back, look at the slot's name\.$/,
    );
  });

  it('a batch rename cut off at a write says that slot is not known', async () => {
    const { session, fm, work } = await setUp(model);
    session.emulator.addFault({ when: recordWrite, action: { kind: 'disconnect' } });
    await work.batchRename([
      { slot: 305, newName: 'Kit 01' },
      { slot: 300, newName: 'Kit 02' },
    ]);
    expect(fm.getState().error).toMatch(
      /^Batch rename stopped at slot 300 \("Old Snare"\): .+\. Whether slot 300 was renamed is not known\. 1 of 2 renamed; slot 300 kept its name\./,
    );
  });

  it('says so when a take was recorded over the slot at its write', async () => {
    const { session, work, notices } = await setUp(model);
    const take = new Uint8Array(320).fill(5);
    let recorded = false;
    session.emulator.addFault({
      when: (r) => {
        if (!recorded && recordWrite(r)) {
          recorded = true;
          session.emulator.fs.putSound(300, take, { name: 'Take two', channels: 1 });
        }
        return false;
      },
      action: { kind: 'drop' },
    });
    expect(await work.rename(300, 'Renamed')).toBe(true);
    expect(session.emulator.fs.sound(300)?.data).toEqual(take);
    expect(notices.map((n) => `${n.title}: ${n.message}`)).toContain(
      'Slot Recorded Over: Slot 300 was recorded over on the device just before the rename: the new take there now carries the name "Renamed".',
    );
  });
});
