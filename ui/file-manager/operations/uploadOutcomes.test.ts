// What the upload queue tells of each file as it ends: a drop over a sound says the sound it
// replaced is in the recycle bin, a slot emptied on the device since the drop takes the file
// (nothing moves, no copy is claimed), and a queue whose device went away names every file that
// was not sent, in a notice the page without a device still shows.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { closeRecycleBin, deleteSampleCacheDatabase, getRecycleBinItems } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { beforeRequest, type EmulatedModel } from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';

let serials = 0;

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

const wav = (seed: number) =>
  buildPcmWav(
    new Uint8Array(600).map((_, i) => (i * seed + 1) & 0xff),
    46875,
    1,
    16,
    false,
  );
const file = (name: string, seed: number) => new File([wav(seed) as BlobPart], name);

async function setUp(model: EmulatedModel) {
  const serial = `UPO-${model}-${++serials}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [{ slot: 305, metadata: { name: 'Old Hat' } }],
  });
  const page = pageWorkOver(opsOf(session));
  await page.fm.connected(serial, model);
  await until(
    () => !!page.fm.rowOf(305)?.metadata && !page.fm.getState().isLoadingMetadata,
    'the rows',
  );
  const idle = () => until(() => !page.work.getState().upload, 'the queue to end');
  return { serial, session, ...page, idle };
}

const said = (notices: Array<{ title: string; message: string }>) =>
  notices.map((n) => `${n.title}: ${n.message}`);

describe.each<EmulatedModel>(['EP-133', 'EP-1320', 'EP-40'])('%s: the upload queue', (model) => {
  it('says the sound a drop replaced is in the recycle bin', async () => {
    const { serial, session, fm, work, notices, idle } = await setUp(model);
    const old = session.emulator.fs.sound(305)!.data!;
    fm.putPlaceholders([305]);
    work.enqueue([{ file: file('kick.wav', 3), targetSlot: 305 }]);
    await idle();
    expect(said(notices)).toContain(
      'Sound Replaced: "kick.wav" uploaded to slot 305. It replaced "Old Hat". The sound it replaced is in the recycle bin.',
    );
    const bin = await getRecycleBinItems(serial);
    expect(bin.map((i) => [i.slot, i.name, i.data.length])).toEqual([[305, 'Old Hat', old.length]]);
  });

  it('sends a file into its slot when the sound there was deleted on the device since the drop', async () => {
    const { serial, session, fm, work, notices, idle } = await setUp(model);
    fm.putPlaceholders([305]);
    // emptied on the device itself just before the queue looks at the slot
    beforeRequest(session.emulator, 0, () => session.emulator.fs.remove(305));
    work.enqueue([{ file: file('kick.wav', 3), targetSlot: 305 }]);
    await idle();
    expect(session.emulator.fs.sound(305)?.metadata.name).toBe('kick');
    expect(said(notices).join('\n')).not.toMatch(/Upload moved|recycle bin/);
    expect(await getRecycleBinItems(serial)).toEqual([]);
    expect(fm.getState().error).toBeNull();
  });

  it.each([
    ['while the third file is on its way', true],
    ['between the second and the third file', false],
  ])('names every file not sent when the cable is pulled %s', async (_when, duringWrite) => {
    const { session, fm, work, notices } = await setUp(model);
    const slots = [300, 301, 302, 303];
    // the page forgets the queue of a device that went away, as the open page does
    const vanish = session.emulator.onVanish;
    session.emulator.onVanish = () => {
      vanish();
      work.reset();
    };
    session.emulator.addFault({
      when: (r) =>
        duringWrite
          ? r.sub === 2 && r.phase === 0 && r.fileId === 302
          : r.sub === 7 && r.phase === 2 && r.fileId === 302,
      action: { kind: 'disconnect' },
    });
    fm.putPlaceholders(slots);
    work.enqueue(
      ['a.wav', 'b.wav', 'c.wav', 'd.wav'].map((name, i) => ({
        file: file(name, i + 2),
        targetSlot: slots[i],
      })),
    );
    // the page forgets the queue's status at the unplug: the queue's own end is waited for
    await until(() => !work.busy && notices.length > 0, 'the queue to end and say so');
    expect(session.emulator.fs.sound(300)).toBeDefined();
    expect(session.emulator.fs.sound(301)).toBeDefined();
    const stopped = notices.filter((n) => n.title === 'Upload Stopped');
    expect(stopped).toHaveLength(1);
    expect(stopped[0].autoClose).toBe(false);
    expect(stopped[0].message).toMatch(
      /^(Whether "c\.wav" \(slot 302\) reached the device is not known|"c\.wav" \(slot 302\) was not uploaded): .+ {2}This file was not sent( either)?: "d\.wav" \(slot 303\)\. {2}2 files were uploaded before it\. {2}/,
    );
    // the placeholders of what was not sent are gone
    expect(fm.rowOf(303)).toBeUndefined();
  });
});
