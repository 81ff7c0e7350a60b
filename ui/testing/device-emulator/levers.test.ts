import { afterEach, describe, expect, it, vi } from 'vitest';
import { connectedSession } from '../../device/testing/emulatorSession';
import { SOUNDS_ID } from './VirtualFileSystem';
import { installDeviceEmulator } from './fakeWebMidi';

type Conn = Awaited<ReturnType<typeof connectedSession>>['connection'];

afterEach(() => vi.useRealTimers());

describe('emulator levers', () => {
  it('misplaces an upload into another slot while answering with the announced one', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.files.levers.misplaceInto = 77;
    expect(await connection.uploadRawFile(Uint8Array.of(1, 2, 3, 4), 'x', SOUNDS_ID, 40)).toBe(40);
    expect(emulator.fs.sound(40)).toBeUndefined();
    expect(emulator.fs.sound(77)?.data).toEqual(Uint8Array.of(1, 2, 3, 4));
  });

  it('drops an upload it acknowledged', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.files.levers.dropNext = true;
    expect(await connection.uploadRawFile(Uint8Array.of(1, 2), 'x', SOUNDS_ID, 41)).toBe(41);
    expect((await connection.listFiles(SOUNDS_ID)).map((e) => e.nodeId)).not.toContain(41);
  });

  it.each([
    ['download start', { sub: 3, phase: 0 }, (c: Conn, id: number) => c.downloadFile(id)],
    [
      'metadata write',
      { sub: 7, phase: 1 },
      (c: Conn, id: number) => c.setFileMetadata(id, { name: 'x' }),
    ],
    ['delete', { sub: 6 }, (c: Conn, id: number) => c.deleteFile(id)],
  ])('refuses only the %s of the file it names', async (_, when, act) => {
    const { connection, emulator } = await connectedSession();
    emulator.addFault({
      when: { command: 5, ...when, fileId: 2 },
      action: { kind: 'refuse', status: 1, text: 'refused here' },
      times: Infinity,
    });
    await expect(act(connection, 2)).rejects.toThrow();
    await act(connection, 1);
    expect(emulator.requests.filter((r) => r.fileId === 1 && r.sub === when.sub)).toHaveLength(1);
  });

  it('refuses the metadata read of the file it names, which the client reads as a failed read', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.addFault({
      when: { command: 5, sub: 7, phase: 2, fileId: 2 },
      action: { kind: 'refuse', status: 1, text: 'refused here' },
    });
    await expect(connection.getFileMetadata(2)).rejects.toThrow(
      /^METADATA_GET failed: .*refused here/,
    );
    expect(await connection.getFileMetadata(1)).toMatchObject({ name: 'kick' });
    // a file the device does not have is answered without words: no record
    expect(await connection.getFileMetadata(777)).toBeNull();
  });

  it('flips one bit of one download of the file it names, keeping the file whole', async () => {
    const { connection, emulator } = await connectedSession();
    const stored = emulator.fs.sound(2)!.data!.slice();
    emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: 2 },
      action: { kind: 'flipBit', byte: 5, bit: 3 },
    });
    const first = (await connection.downloadFile(2)).data;
    const differing = [...first.keys()].filter((i) => first[i] !== stored[i]);
    expect(differing).toEqual([5]);
    expect(first[5] ^ stored[5]).toBe(0x08);
    expect((await connection.downloadFile(2)).data).toEqual(stored);
    expect(emulator.fs.sound(2)!.data).toEqual(stored);
  });

  it('delays a chosen reply and lets the others through', async () => {
    const { connection, emulator } = await connectedSession();
    vi.useFakeTimers();
    emulator.addFault({
      when: { command: 5, sub: 4 },
      action: { kind: 'delay', ms: 5000 },
      after: 1,
    });
    await connection.listFiles();
    let done = false;
    void connection.listFiles().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(4999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it('fires a disconnect in the middle of an upload, leaving what arrived unstored', async () => {
    const { connection, emulator, device } = await connectedSession();
    emulator.addFault({
      when: { command: 5, sub: 2, phase: 1 },
      action: { kind: 'disconnect' },
      after: 2,
    });
    await expect(
      connection.uploadRawFile(new Uint8Array(5000), 'x', SOUNDS_ID, 60),
    ).rejects.toThrow(/no longer present in midiAccess/);
    expect(device.isPlugged).toBe(false);
    expect(emulator.fs.sound(60)).toBeUndefined();
    device.replug();
    expect(device.isPlugged).toBe(true);
  });

  it('replaces both ports under their ids while plugged in, the new input closed', async () => {
    const { device, access } = await connectedSession();
    const [oldInput, oldOutput] = [device.input, device.output];
    const changed: string[] = [];
    access.addEventListener('statechange', (e) => changed.push(`${e.port.id} ${e.port.state}`));
    device.replacePorts();
    expect(device.input).not.toBe(oldInput);
    expect(access.inputs.get(oldInput.id)).toBe(device.input);
    expect(access.outputs.get(oldOutput.id)).toBe(device.output);
    expect([device.input.connection, oldInput.connection]).toEqual(['closed', 'closed']);
    expect(changed).toEqual([`${oldInput.id} connected`, `${oldOutput.id} connected`]);
    expect(device.isPlugged).toBe(true);
  });

  it('picks a numbered data frame by its index', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.addFault({
      when: { command: 5, sub: 2, phase: 1, index: 1 },
      action: { kind: 'refuse', status: 1, text: 'invalid offset' },
    });
    await expect(
      connection.uploadRawFile(new Uint8Array(2000), 'x', SOUNDS_ID, 61),
    ).rejects.toThrow(/^Upload failed: The byte offset/);
    const chunks = emulator.requests.filter((r) => r.sub === 2 && r.phase === 1);
    expect(chunks.map((r) => r.index)).toEqual([0, 1]);
    expect(emulator.fs.sound(61)).toBeUndefined();
  });

  it('installs itself as the page MIDI access', async () => {
    const win = { navigator: {} as { requestMIDIAccess?: (o: object) => Promise<unknown> } };
    const installed = installDeviceEmulator(win, { model: 'EP-1320' });
    const access = await win.navigator.requestMIDIAccess!({ sysex: true });
    expect(access).toBe(installed.access);
    expect([...installed.access.inputs.values()].map((p) => p.name)).toEqual(['EP-1320']);
    expect((win as Record<string, unknown>).__tamblewickDeviceEmulator).toBe(installed);
  });
});

describe("what each model's device takes", () => {
  /** A record the device refuses, and what it answers, by model. */
  const WRITES: Array<
    [Record<string, unknown>, Record<'EP-133' | 'EP-1320' | 'EP-40', string | null>]
  > = [
    [
      { 'sound.playmode': 'legato', 'envelope.release': 64 },
      { 'EP-133': 'unknown playmode', 'EP-1320': 'unknown playmode', 'EP-40': null },
    ],
    [
      { 'sound.playmode': 'loop', 'envelope.release': 15 },
      { 'EP-133': 'unknown playmode', 'EP-1320': 'unknown playmode', 'EP-40': null },
    ],
    [
      { channels: 3 },
      {
        'EP-133': 'value out of range',
        'EP-1320': 'value out of range',
        'EP-40': 'value out of range',
      },
    ],
    [
      { samplerate: 0 },
      {
        'EP-133': 'value out of range',
        'EP-1320': 'value out of range',
        'EP-40': 'value out of range',
      },
    ],
    [
      { format: 'mp3' },
      {
        'EP-133': 'value out of range',
        'EP-1320': 'value out of range',
        'EP-40': 'value out of range',
      },
    ],
    [
      { 'sound.pitch': 99999 },
      {
        'EP-133': 'value out of range',
        'EP-1320': 'value out of range',
        'EP-40': 'value out of range',
      },
    ],
    [
      { 'sound.rootnote': 60.5 },
      {
        'EP-133': 'value out of range',
        'EP-1320': 'value out of range',
        'EP-40': 'value out of range',
      },
    ],
    [
      { 'sound.rootnote': 127, 'envelope.release': 255, channels: 2 },
      { 'EP-133': null, 'EP-1320': null, 'EP-40': null },
    ],
  ];

  it.each(
    (['EP-133', 'EP-1320', 'EP-40'] as const).flatMap((model) =>
      WRITES.map(([record, by]) => [model, record, by[model]] as const),
    ),
  )(
    '%s answers a metadata write of %j with %s, keeping nothing of a refused one',
    async (model, record, answer) => {
      const { connection, emulator } = await connectedSession({ model });
      const slot = model === 'EP-1320' ? 300 : 1;
      emulator.fs.putSound(slot, new Uint8Array(8), {
        name: 'kick',
        channels: 1,
        samplerate: 46875,
      });
      const before = { ...emulator.fs.sound(slot)!.metadata };
      const write = connection.setFileMetadata(slot, record);
      if (answer === null) {
        await write;
        expect(emulator.fs.sound(slot)!.metadata).toMatchObject(record);
      } else {
        await expect(write).rejects.toThrow(`(device: "${answer}")`);
        expect(emulator.fs.sound(slot)!.metadata).toEqual(before);
      }
    },
  );

  it.each([[{ channels: 3, samplerate: 46875 }], [{ channels: 1, samplerate: 0 }]])(
    'refuses an upload announcing %j as "value out of range", storing nothing',
    async (audio) => {
      const { connection, emulator } = await connectedSession({ model: 'EP-40', sounds: [] });
      const upload = connection.uploadRawFile(
        new Uint8Array(4),
        'x',
        SOUNDS_ID,
        950,
        undefined,
        false,
        {
          name: 'x',
          ...audio,
        },
      );
      await expect(upload).rejects.toThrow('value out of range');
      expect(emulator.fs.sound(950)).toBeUndefined();
    },
  );
});
