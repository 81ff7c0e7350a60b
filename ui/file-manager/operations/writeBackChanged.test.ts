// Write-back over origins recorded again in place on the device since the batch read them (the
// same slot and node id, the same size or not): every origin is read from the device first, the
// changed slots are named before anything is written, and nothing is written over them.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { closeRecycleBin, deleteSampleCacheDatabase, slotRecordOf } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { beforeRequest } from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';

const pcm = new Uint8Array(Array.from({ length: 400 }, (_, i) => (i * 7) % 256));
const sample = (sampleName: string) => ({
  wavData: buildPcmWav(pcm, 46875, 1, 16, false),
  sampleName,
  channels: 1,
  sampleRate: 46875,
  format: 's16',
  bitDepth: 16,
});
let serials = 0;

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

describe.each(['EP-133', 'EP-1320', 'EP-40'] as const)('%s: write-back', (model) => {
  it.each(['of the same size', 'of another size'])(
    'names an origin recorded again in place since the batch read it (%s), and writes nothing over it',
    async (size) => {
      const serial = `WBC-${model}-${++serials}`;
      const session = await connectedSession({
        model,
        serial,
        sounds: [
          { slot: 300, metadata: { name: 'Old Snare' } },
          { slot: 305, metadata: { name: 'Old Hat' } },
        ],
      });
      const { fm, work, notices } = pageWorkOver(opsOf(session));
      await fm.connected(serial, model);
      await until(() => !!fm.rowOf(305)?.metadata && !fm.getState().isLoadingMetadata, 'rows');
      const { fs } = session.emulator;
      // what the batch read from slots 300 and 305: the device's record of each sound
      const read = (slot: number) => ({
        originSlot: slot,
        originNodeId: fm.rowOf(slot)!.nodeId,
        originDeviceSerial: serial,
        originRecord: slotRecordOf(fs.sound(slot)!.metadata, fs.sound(slot)!.data!.length),
        slotSettings: { 'sound.playmode': 'key' },
      });
      const samples = [
        { ...sample('Snare Processed'), ...read(300) },
        { ...sample('Hat Processed'), ...read(305) },
      ];
      // a new take recorded into slot 305 on the device itself: same slot, same node id
      const old = fs.sound(305)!.data!;
      const length = size === 'of the same size' ? old.length : old.length + 64;
      const take = new Uint8Array(length).map((_, i) => (i * 11 + 3) & 0xff);
      fs.putSound(305, take, { ...fs.sound(305)!.metadata, name: 'New Take' });
      const written = await work.writeBack({
        presetName: 'Batch',
        writeBack: { placement: 'overwrite' },
        samples,
      });
      expect(written).toBe(1);
      expect(fs.sound(305)!.data).toEqual(take);
      expect(fs.sound(300)!.data).toEqual(pcm);
      expect(notices.map((n) => [n.color, `${n.title}: ${n.message}`])).toEqual([
        [
          'yellow',
          'Some slots changed: 1 sample skipped — slot 305 changed since loading. Reload from the device to write it back.',
        ],
        // fewer written than given: not shown as a success
        ['yellow', 'Write-Back Complete: 1 of 2 samples written to the device.'],
      ]);
    },
  );

  it('says nothing was written, and never that it is complete, when its one slot changed between its check and its write', async () => {
    const serial = `WBC-${model}-${++serials}`;
    const session = await connectedSession({
      model,
      serial,
      sounds: [{ slot: 305, metadata: { name: 'Old Hat' } }],
    });
    const { fm, work, notices } = pageWorkOver(opsOf(session));
    await fm.connected(serial, model);
    await until(() => !!fm.rowOf(305)?.metadata && !fm.getState().isLoadingMetadata, 'rows');
    const { fs } = session.emulator;
    const samples = [
      {
        ...sample('Hat Processed'),
        originSlot: 305,
        originNodeId: fm.rowOf(305)!.nodeId,
        originDeviceSerial: serial,
        originRecord: slotRecordOf(fs.sound(305)!.metadata, fs.sound(305)!.data!.length),
        slotSettings: { 'sound.playmode': 'key' },
      },
    ];
    const take = new Uint8Array(500).map((_, i) => (i * 13 + 5) & 0xff);
    // the write-back's check reads the slot first; the take comes just after it
    const hook = beforeRequest(session.emulator, 1, () =>
      fs.putSound(305, take, { name: 'New Take' }),
    );
    const written = await work.writeBack({
      presetName: 'Batch',
      writeBack: { placement: 'overwrite' },
      samples,
    });
    expect(hook.ranBefore).toMatchObject({ sub: 7, phase: 2, fileId: 305 });
    expect(written).toBe(0);
    expect(fs.sound(305)!.data).toEqual(take);
    expect(notices.map((n) => [n.color, `${n.title}: ${n.message}`])).toEqual([
      [
        'red',
        'Nothing written: Every target slot changed since the samples were loaded (slot 305). Reload them from the device and try again.',
      ],
    ]);
  });
});
