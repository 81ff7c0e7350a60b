import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installDeviceEmulator, type InstalledEmulator } from '../../testing/device-emulator';
import {
  plugEmulator,
  DeviceEmulator,
  FakeMidiAccess,
  FakeMidiInput,
  FakeMidiOutput,
} from '../../testing/device-emulator';
import { deleteSampleCacheDatabase, getSampleCacheStats } from '../cache/sampleCache';
import { slotRecordOf } from '../slots/slotRecord';
import { getLastConnectedModel } from '../models/devicePrefs';
import { LOST_CONNECTION_TEXT, isConnectionError } from './connectionState';
import {
  DeviceConnectionController,
  defaultControllerDeps,
  midiUnavailableText,
} from './DeviceConnectionController';
import {
  classifySendError,
  DeviceDisconnectedError,
  noDeviceError,
  notConnectedError,
  timedOutError,
} from '../sysex/errors';

const GREETING = 1;

async function flush(times = 5) {
  for (let i = 0; i < times; i++) await new Promise((r) => setImmediate(r));
}
async function tick(ms: number) {
  const step = 50;
  for (let t = 0; t < ms; t += step) {
    await vi.advanceTimersByTimeAsync(Math.min(step, ms - t));
    await flush(2);
  }
}
async function until(
  controller: DeviceConnectionController,
  cond: (s: ReturnType<DeviceConnectionController['getState']>) => boolean,
  maxMs = 10_000,
) {
  for (let t = 0; t < maxMs && !cond(controller.getState()); t += 50) await tick(50);
  expect(cond(controller.getState())).toBe(true);
}

let installed: InstalledEmulator;
let controller: DeviceConnectionController;

function install(options: Parameters<typeof installDeviceEmulator>[1] = {}) {
  installed = installDeviceEmulator(
    window as unknown as Parameters<typeof installDeviceEmulator>[0],
    options,
  );
  return installed;
}

beforeEach(async () => {
  await deleteSampleCacheDatabase();
  localStorage.clear();
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  controller?.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function started(options: Parameters<typeof installDeviceEmulator>[1] = { model: 'EP-40' }) {
  install(options);
  controller = new DeviceConnectionController();
  await controller.start();
  await until(controller, (s) => s.isConnected && s.sampleCount !== null);
  return controller;
}

/** A started controller with no device plugged in. */
async function startedWithoutDevice() {
  install();
  installed.device.unplug();
  controller = new DeviceConnectionController();
  await controller.start();
  return controller;
}

describe('connecting', () => {
  it('says plainly that MIDI is unavailable and looks for no device', async () => {
    install();
    controller = new DeviceConnectionController({
      ...defaultControllerDeps,
      initializeMidi: async () => false,
    });
    await controller.start();
    expect(controller.getState()).toMatchObject({
      isInitialized: false,
      isConnected: false,
      error: midiUnavailableText(),
    });
  });

  it.each([
    [
      '',
      /and keep them with a note of what happened, to attach wherever you report the problem\.$/,
    ],
    ['help@tamblewick.test', /and send them to help@tamblewick\.test\.$/],
  ])('the MIDI notice says where the logs go (support address "%s")', (email, advice) => {
    vi.stubEnv('VITE_SUPPORT_EMAIL', email);
    try {
      expect(midiUnavailableText()).toMatch(advice);
      expect(midiUnavailableText()).not.toContain('send them to support');
    } finally {
      vi.unstubAllEnvs();
    }
  });

  it('connects the first device found, measures storage and remembers the model', async () => {
    install({ model: 'EP-40' });
    const second = plugEmulator(installed.access, new DeviceEmulator({ model: 'EP-133' }), {
      idPrefix: 'other',
    });
    controller = new DeviceConnectionController();
    await controller.start();
    expect(controller.getState().isInitialized).toBe(true);
    await until(controller, (s) => s.isConnected && s.sampleCount !== null);
    const s = controller.getState();
    expect(s.currentDevice).toMatchObject({
      product: 'EP-40',
      serial: installed.emulator.serial,
      id: installed.device.input.id,
    });
    expect(s.availableDevices.map((d) => d.id)).toEqual([
      installed.device.input.id,
      second.input.id,
    ]);
    expect(s.sampleCount).toBe(4);
    expect(s.storageCapacity).toBe(64 * 1024 * 1024);
    expect(s.storageUsed! + s.storageFree!).toBe(s.storageCapacity);
    expect(s.error).toBeNull();
    expect(getLastConnectedModel()).toBe('EP-40');
  });

  it('backs off between automatic attempts on a device that never greets', async () => {
    install({ model: 'EP-133' });
    installed.emulator.addFault({
      when: { command: GREETING },
      action: { kind: 'drop' },
      times: Infinity,
    });
    controller = new DeviceConnectionController();
    await controller.start();
    const greetings = () =>
      installed.emulator.requests.filter((r) => r.command === GREETING).length;
    await until(controller, (s) => s.error !== null, 70_000);
    expect(controller.getState().error).toBe(
      `No device answered on the MIDI port tried: "${installed.device.input.name}" (Failed to connect to device: Error: Request timed out after 60000ms). Check that your device is switched on and connected by USB; Tamblewick keeps trying.`,
    );
    expect(greetings()).toBe(1);
    await tick(900);
    expect(greetings()).toBe(1); // waits about a second before the second attempt
    await tick(200);
    expect(greetings()).toBe(2);
    await until(controller, () => greetings() === 3, 70_000);
    const afterThird = Date.now();
    await until(controller, (s) => s.isConnecting === false && greetings() === 3, 70_000);
    // the third failure is followed by a four-second wait
    await tick(3_500);
    expect(greetings()).toBe(3);
    expect(Date.now() - afterThird).toBeGreaterThan(60_000);
  });

  /** A MIDI access whose first ports are named `names` and answer nothing; then an EP-133. */
  function portsBeforeTheDevice(names: string[], withDevice = true) {
    const access = new FakeMidiAccess();
    const heard: Record<string, number> = {};
    for (const [i, name] of names.entries()) {
      heard[name] = 0;
      access.addPort(new FakeMidiInput(`silent-${i}-in`, name, undefined));
      access.addPort(new FakeMidiOutput(`silent-${i}-out`, name, undefined, () => heard[name]++));
    }
    const emulator = new DeviceEmulator({ model: 'EP-133' });
    if (withDevice) plugEmulator(access, emulator);
    Object.defineProperty(window.navigator, 'requestMIDIAccess', {
      configurable: true,
      writable: true,
      value: async () => access,
    });
    return { emulator, heard };
  }

  it.each([
    // another maker's port whose name holds "k.o" inside a word is no device at all
    { first: 'Rack.Out', listed: false },
    { first: 'Desk.Output 2', listed: false },
    // a port named like a device that does not answer is passed over for the next
    { first: 'EP-133 Spare', listed: true },
  ])('connects the EP-133 listed after a port named $first', async ({ first, listed }) => {
    const { emulator, heard } = portsBeforeTheDevice([first]);
    controller = new DeviceConnectionController();
    await controller.start();
    await until(controller, (s) => s.isConnected, 70_000);
    const s = controller.getState();
    expect(s.currentDevice).toMatchObject({ product: 'EP-133', serial: emulator.serial });
    expect(s.availableDevices.map((d) => d.name)).toEqual(listed ? [first, 'EP-133'] : ['EP-133']);
    expect(heard[first] > 0).toBe(listed);
    expect(s.error).toBeNull();
  });

  it('names every port it tried when none answers, then tries them again after a pause', async () => {
    const { heard } = portsBeforeTheDevice(['EP-99 Spare', 'EP-133 Backup'], false);
    controller = new DeviceConnectionController();
    await controller.start();
    await until(
      controller,
      (s) => !s.isConnecting && (s.error ?? '').startsWith('No device'),
      130_000,
    );
    const timedOut = 'Failed to connect to device: Error: Request timed out after 60000ms';
    expect(controller.getState().error).toBe(
      `No device answered on 2 MIDI ports tried: "EP-99 Spare" (${timedOut}) and "EP-133 Backup" (${timedOut}). Check that your device is switched on and connected by USB; Tamblewick keeps trying.`,
    );
    const sent = { ...heard };
    expect(Object.values(sent).every((n) => n > 0)).toBe(true);
    // the next round starts with the first port once the back-off has passed
    await tick(900);
    expect(heard).toEqual(sent);
    await tick(300);
    expect(heard['EP-99 Spare']).toBeGreaterThan(sent['EP-99 Spare']);
  });

  it('classifies connection errors by their kind', () => {
    expect(isConnectionError(new DeviceDisconnectedError('gone'))).toBe(true);
    expect(isConnectionError(notConnectedError())).toBe(true);
    expect(isConnectionError(noDeviceError())).toBe(true);
    // A send refused by a port that went away, as the platform reports it.
    const refused = new DOMException('MIDIOutput is disconnected', 'InvalidStateError');
    expect(isConnectionError(classifySendError(refused))).toBe(true);
    expect(isConnectionError(timedOutError(60000))).toBe(true);
    expect(isConnectionError(new Error('Delete failed: invalid file id'))).toBe(false);
    // The words alone decide nothing: a device refusal that mentions them is no lost link.
    expect(isConnectionError(new Error('Request timed out after 60000ms'))).toBe(false);
  });
});

describe('losing the device', () => {
  it('drops to disconnected without an error when unplugged while idle, and reconnects on replug', async () => {
    await started();
    installed.device.unplug();
    await until(controller, (s) => !s.isConnected);
    const s = controller.getState();
    expect(s).toMatchObject({
      error: null,
      currentDevice: null,
      storageUsed: null,
      sampleCount: null,
      availableDevices: [],
    });
    installed.device.replug();
    await until(controller, (st) => st.isConnected);
    expect(controller.getState().currentDevice?.serial).toBe(installed.emulator.serial);
  });

  it('turns a timed-out request into the lost-connection text and reconnects the device still present', async () => {
    await started();
    const errors: Array<string | null> = [];
    controller.subscribe(() => errors.push(controller.getState().error));
    installed.emulator.addFault({ when: { command: 5, sub: 4 }, action: { kind: 'drop' } });
    const listing = controller.listFiles(0);
    const failure = expect(listing).rejects.toThrow('Request timed out');
    await tick(60_100);
    await failure;
    expect(errors).toContain(LOST_CONNECTION_TEXT);
    await until(controller, (s) => s.isConnected);
    expect(controller.getState().error).toBeNull();
  });

  it('fails a download cut by an unplug with the lost-connection text', async () => {
    await started();
    installed.emulator.latencyMs = 20;
    const download = controller.downloadFile(1);
    const failure = expect(download).rejects.toThrow();
    await tick(10);
    installed.device.unplug();
    await tick(100);
    await failure;
    expect(controller.getState()).toMatchObject({
      isConnected: false,
      error: LOST_CONNECTION_TEXT,
    });
  });

  it('leaves a device refusal to the caller and keeps the connection', async () => {
    await started();
    // no slot 1200: the device refuses the upload's start
    await expect(
      controller.writeSound({
        slot: 1200,
        seen: null,
        bytes: new Uint8Array(2),
        name: 'x',
        metadata: null,
      }),
    ).rejects.toThrow(/Device rejected upload/);
    expect(controller.getState()).toMatchObject({ isConnected: true, error: null });
  });
});

describe('background sync while idle', () => {
  it('starts after three quiet seconds, pauses on user work, resumes and completes once', async () => {
    await started();
    const serial = installed.emulator.serial;
    installed.emulator.latencyMs = 5;
    await tick(2_000);
    expect(controller.getState().cacheSync.state).toBe('idle');
    await until(controller, (s) => s.cacheSync.state === 'syncing');
    let answered = false;
    void controller.getFileMetadata(1).then(() => (answered = true));
    expect(controller.getState().cacheSync.state).toBe('paused');
    await until(controller, () => answered);
    await tick(2_500);
    expect(controller.getState().cacheSync.state).toBe('paused');
    await until(controller, (s) => s.cacheSync.state === 'complete', 20_000);
    await until(controller, (s) => s.cacheStats !== null);
    const stats = await getSampleCacheStats(serial);
    // the slot interrupted by the pause waits for the next run
    expect(stats.cachedCount).toBeGreaterThanOrEqual(3);
    expect(controller.getState().cacheStats).toEqual(stats);
    const requests = installed.emulator.requests.length;
    await tick(5_000);
    expect(installed.emulator.requests.length).toBe(requests); // not restarted
  });

  it('holds the sync while suppressed', async () => {
    await started();
    controller.suppressCacheSync();
    await tick(6_000);
    expect(controller.getState().cacheSync.state).toBe('idle');
    controller.unsuppressCacheSync();
    await tick(2_000);
    expect(controller.getState().cacheSync.state).toBe('idle');
    await until(controller, (s) => s.cacheSync.state !== 'idle');
  });

  it('stops the sync when the device goes', async () => {
    await started();
    installed.emulator.latencyMs = 30;
    await until(controller, (s) => s.cacheSync.state === 'syncing');
    installed.device.unplug();
    await until(controller, (s) => !s.isConnected);
    expect(controller.getState().cacheSync.state).toBe('idle');
  });
});

describe('the figures follow every write as it ends', () => {
  const seen = (slot: number) => {
    const node = installed.emulator.fs.sound(slot)!;
    return slotRecordOf(node.metadata, node.data!.length);
  };
  const plain = (slot: number, bytes = new Uint8Array(500).fill(slot)) => ({
    slot,
    seen: null,
    bytes,
    name: `s${slot}`,
    metadata: null,
    folder: 1000,
  });

  it('counts a delete and an upload at once, and each write of a job while it still runs', async () => {
    await started({ model: 'EP-133' });
    const { fs } = installed.emulator;
    const count = controller.getState().sampleCount!;
    const used = controller.getState().storageUsed!;
    const size2 = fs.sound(2)!.data!.length;
    const listings = () => installed.emulator.requests.filter((r) => r.sub === 4).length;
    const before = listings();
    await controller.deleteSound({ slot: 2, seen: seen(2) });
    // no listing read again: the count and the bytes follow the write itself
    expect(controller.getState()).toMatchObject({
      sampleCount: count - 1,
      storageUsed: used - size2,
    });
    await controller.writeSound(plain(310));
    expect(controller.getState()).toMatchObject({
      sampleCount: count,
      storageUsed: used - size2 + 500,
    });
    expect(listings()).toBe(before);
    // a clearing cancelled after two deletes: the count said each as it ended
    const counts: number[] = [];
    await controller.runDeviceJob('the sample clearing', async ({ ops }) => {
      for (const slot of [1, 3]) {
        await ops.deleteSound({ slot, seen: seen(slot) });
        counts.push(controller.getState().sampleCount!);
      }
    });
    expect(counts).toEqual([count - 1, count - 2]);
  });

  it('a sync that completed follows the writes, and one it cannot vouch for is checked again', async () => {
    await started({ model: 'EP-133' });
    await until(controller, (s) => s.cacheSync.state === 'complete', 20_000);
    const total = controller.getState().cacheSync.totalCount;
    await controller.writeSound(plain(311));
    await until(controller, (s) => s.cacheSync.totalCount === total + 1);
    expect(controller.getState().cacheSync).toMatchObject({
      state: 'complete',
      uncheckedSlots: [],
    });
    // the upload lands but its record cannot be read back: the slot is not vouched for (it is
    // read before the write and before the upload's closing chunk, then after)
    installed.emulator.addFault({
      when: { command: 5, sub: 7, phase: 2, fileId: 312 },
      action: { kind: 'refuse', status: 1, text: 'busy' },
      after: 2,
    });
    await controller.writeSound(plain(312)).catch(() => undefined);
    expect(controller.getState().cacheSync.uncheckedSlots).toEqual([312]);
    // the sync runs again at the next quiet spell and then holds the slot
    await until(
      controller,
      (s) => s.cacheSync.state === 'complete' && s.cacheSync.uncheckedSlots.length === 0,
      20_000,
    );
    expect((await getSampleCacheStats(installed.emulator.serial)).cachedSlots).toContain(312);
  });
});

describe('storage figures and mock mode', () => {
  it('changes free space only when the capacity is known', async () => {
    await startedWithoutDevice();
    controller.setStorageUsed(10);
    expect(controller.getState()).toMatchObject({ storageUsed: 10, storageFree: null });
  });

  it('serves the simulated EP-40 and refuses it beside a real device', async () => {
    await startedWithoutDevice();
    await controller.setMockMode(true);
    const s = controller.getState();
    expect(s).toMatchObject({
      isMockMode: true,
      isConnected: true,
      sampleCount: 48,
      storageCapacity: 128 * 1048576,
    });
    expect(s.currentDevice?.serial).toBe('EP40DEMO');
    expect(await controller.listFiles(872)).toHaveLength(48);
    expect(await controller.listFiles(5)).toEqual([]);
    expect((await controller.listFiles())[0]).toMatchObject({ name: 'sounds', nodeId: 872 });
    expect(await controller.downloadFile(7)).toEqual({
      data: new Uint8Array(0),
      filename: '7.pcm',
      size: 0,
    });
    expect(
      await controller.writeSound({
        slot: 905,
        seen: null,
        bytes: new Uint8Array(1),
        name: 'x',
        metadata: null,
        folder: 872,
      }),
    ).toMatchObject({ status: 'written', nodeId: 905 });
    await controller.setMockMode(false);
    expect(controller.getState()).toMatchObject({ isMockMode: false, isConnected: false });
  });

  it('stores a mock upload in the mock, through the same operations as a device', async () => {
    await startedWithoutDevice();
    await controller.setMockMode(true);
    expect(
      await controller.writeSound({
        slot: 930,
        seen: null,
        bytes: Uint8Array.of(1, 2, 3),
        name: 'demo take',
        metadata: null,
        folder: 872,
      }),
    ).toMatchObject({ status: 'written', nodeId: 930 });
    const listed = (await controller.listFiles(872)).find((e) => e.name === '930.pcm');
    expect(listed).toMatchObject({ size: 3, nodeId: 100_930 });
    expect(await controller.getFileMetadata(100_930)).toMatchObject({ name: 'demo take' });
    await controller.refreshDeviceStorage();
    expect(controller.getState().sampleCount).toBe(49);
    await controller.deleteSound({
      slot: 930,
      nodeId: 100_930,
      seen: slotRecordOf(await controller.getFileMetadata(100_930), 3),
    });
    expect(await controller.listFiles(872)).toHaveLength(48);
    expect(await controller.getCachedSample(930)).toBeNull();
    // switching the mock off and on again starts from its data set afresh
    await controller.setMockMode(false);
    await controller.setMockMode(true);
    expect(await controller.listFiles(872)).toHaveLength(48);
  });

  it('drops a mock load overtaken by a switch off', async () => {
    await startedWithoutDevice();
    const on = controller.setMockMode(true);
    void controller.setMockMode(false);
    await on;
    expect(controller.getState().isMockMode).toBe(false);
  });

  it('refuses the mock while a real device is connected', async () => {
    await started();
    await controller.setMockMode(true);
    expect(controller.getState()).toMatchObject({
      isMockMode: false,
      currentDevice: { product: 'EP-40' },
    });
  });
});

describe('one writer at a time', () => {
  it('refuses single writes while a job holds the device, lets the job write, and follows what it wrote', async () => {
    await started({ model: 'EP-133' });
    const count = controller.getState().sampleCount!;
    const pcm = new Uint8Array(400).fill(7);
    const { fs } = installed.emulator;
    let release!: () => void;
    let wrote!: () => void;
    const written = new Promise<void>((resolve) => (wrote = resolve));
    const job = controller.runDeviceJob(
      'the restore',
      async ({ ops }) => {
        await ops.writeSound({ slot: 310, seen: null, bytes: pcm, name: 'held', metadata: null });
        await new Promise<void>((resolve) => {
          release = resolve;
          wrote();
        });
      },
      { onCancel: () => undefined },
    );
    // The job has written and holds the device until released.
    await written;
    expect(fs.sound(310)?.data).toEqual(pcm);
    const refusal =
      'The restore is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.';
    const plain = { slot: 311, seen: null, bytes: pcm, name: 'plain', metadata: null };
    await expect(controller.writeSound(plain)).rejects.toThrow(refusal);
    const seen = slotRecordOf(fs.sound(310)!.metadata, 400);
    await expect(controller.deleteSound({ slot: 310, seen })).rejects.toThrow(refusal);
    await expect(
      controller.setFileMetadata(fs.sound(310)!.id, { name: 'renamed' }),
    ).rejects.toThrow(refusal);
    expect(fs.sound(311)).toBeUndefined();
    expect(fs.sound(310)?.metadata).toMatchObject({ name: 'held' });
    // reads go on while the job holds the device
    expect(await controller.getFileMetadata(fs.sound(310)!.id)).toMatchObject({ name: 'held' });
    expect(controller.writeGate.getState().job).toMatchObject({ name: 'the restore' });
    release();
    await job;
    // the header's figures follow the job's write
    await until(controller, (s) => s.sampleCount === count + 1);
    await controller.writeSound(plain);
    expect(fs.sound(311)?.data).toEqual(pcm);
  });
});
