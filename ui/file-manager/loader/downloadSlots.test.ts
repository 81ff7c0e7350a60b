// Saving several slots against the emulated device: a slot the sample store holds the device's
// bytes of is taken from the store, every other slot is read from the device once and stored.
import { afterEach, describe, expect, it } from 'vitest';
import { connectedSession } from '../../device/testing/emulatorSession';
import { getSampleData, setSampleData } from '../../device';
import { closeRecycleBin } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { FileManagerController } from './FileManagerController';
import { whenState } from '../../testing/signals/whenState';

let serialCounter = 0;
const SLOTS = [3, 4, 5];

async function setUp() {
  const serial = `DL-${++serialCounter}`;
  const session = await connectedSession({
    serial,
    sounds: SLOTS.map((slot) => ({ slot, metadata: { name: `Sound ${slot}` } })),
  });
  const downloads: number[] = [];
  const ops = opsOf(session);
  const controller = new FileManagerController({
    ops: () => ({
      ...ops,
      downloadFile: (id: number, onProgress?: (done: number, total: number) => void) => {
        downloads.push(id);
        return ops.downloadFile(id, onProgress);
      },
    }),
    isConnected: () => true,
    preview: { play: async () => 0, stop: () => undefined },
    retentionDays: async () => 30,
    projectUsage: false,
  });
  await controller.connected(serial, 'EP-133');
  await whenState(
    controller.subscribe,
    () => controller.getState().files.filter((f) => f.slot).length >= 3,
  );
  const nodeOf = (slot: number) => controller.getState().files.find((f) => f.slot === slot)!.nodeId;
  return { serial, session, controller, downloads, nodeOf };
}

afterEach(async () => {
  await closeRecycleBin();
});

describe('saving several slots', () => {
  it('takes a stored copy that matches the device, and reads the others from the device', async () => {
    const { serial, session, controller, downloads, nodeOf } = await setUp();
    const device4 = session.emulator.fs.sound(4)!.data!;
    await setSampleData(serial, 4, nodeOf(4), device4, null, null);
    // a copy of slot 5 kept before the device's sound was replaced: same size, other bytes
    const device5 = session.emulator.fs.sound(5)!.data!;
    await setSampleData(
      serial,
      5,
      nodeOf(5),
      device5.map((b) => b ^ 0x55),
      null,
      null,
    );
    downloads.length = 0;

    const saved = new Map<number, Uint8Array>();
    await controller.downloadSlots(SLOTS, {
      fromStore: true,
      write: async (i, _name, wav) => void saved.set(SLOTS[i], wav),
    });

    expect(downloads.sort()).toEqual([nodeOf(3), nodeOf(5)].sort());
    for (const slot of SLOTS) {
      const device = session.emulator.fs.sound(slot)!.data!;
      expect(Array.from(saved.get(slot)!.subarray(-device.length))).toEqual(Array.from(device));
      // read once, then kept for the next time
      expect(Array.from((await getSampleData(serial, slot))!.data)).toEqual(Array.from(device));
    }
    expect(controller.getState().download).toBeNull();
  });

  it('reads every slot from the device when asked not to use the store', async () => {
    const { serial, controller, downloads, nodeOf } = await setUp();
    const sound = new Uint8Array(64).fill(7);
    await setSampleData(serial, 4, nodeOf(4), sound, null, null);
    downloads.length = 0;
    await controller.downloadSlots(SLOTS, { fromStore: false, write: async () => undefined });
    expect(downloads.sort()).toEqual(SLOTS.map(nodeOf).sort());
  });

  it('runs what follows the last sound before the run ends, and ends only once the store holds every sound', async () => {
    const { serial, controller } = await setUp();
    const steps: string[] = [];
    await controller.downloadSlots(SLOTS, {
      fromStore: false,
      write: async (i) => void steps.push(`sound ${SLOTS[i]}`),
      afterLast: async () => {
        // still one run: the page shows it busy until the store has every sound
        steps.push(`after last, busy ${controller.getState().download !== null}`);
      },
    });
    expect(steps).toEqual(['sound 3', 'sound 4', 'sound 5', 'after last, busy true']);
    expect(controller.getState().download).toBeNull();
    for (const slot of SLOTS) expect(await getSampleData(serial, slot)).not.toBeNull();
  });

  it('fails the run when what follows the last sound fails, after the store writes are done', async () => {
    const { serial, controller } = await setUp();
    const run = controller.downloadSlots(SLOTS, {
      fromStore: false,
      write: async () => undefined,
      afterLast: async () => {
        throw new Error('the ZIP could not be handed over');
      },
    });
    await expect(run).rejects.toThrow('the ZIP could not be handed over');
    expect(controller.getState().download).toBeNull();
    for (const slot of SLOTS) expect(await getSampleData(serial, slot)).not.toBeNull();
  });

  it('tells no listener of a change that changes nothing, and tells them of a real one', async () => {
    const { controller } = await setUp();
    let heard = 0;
    const unsubscribe = controller.subscribe(() => heard++);
    const before = controller.getState();
    controller.setError(null);
    expect(heard).toBe(0);
    expect(controller.getState()).toBe(before);
    controller.setError('Download failed');
    controller.setError('Download failed');
    expect(heard).toBe(1);
    expect(controller.getState().error).toBe('Download failed');
    unsubscribe();
  });
});
