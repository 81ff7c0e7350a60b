// Refusals and replaced ports, on each of the three models: nothing the device refused
// may be reported as stored, and nothing may rename a sound the device kept.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SOUNDS_ID, type DecodedRequest } from '../../testing/device-emulator';
import { connectedSession, emulatorSession } from '../testing/emulatorSession';

const MODELS = ['EP-133', 'EP-1320', 'EP-40'] as const;
const FILE = 5;
const USER_SLOT = 950;
const seeded = [
  { slot: 5, metadata: { name: 'factory five' } },
  { slot: USER_SLOT, metadata: { name: 'my loop' } },
];

const quiet = () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
};

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const regions = Array.from({ length: 12 }, (_, i) => ({
  'sample.start': i * 100,
  'sample.end': i * 100 + 99,
  'sound.rootnote': 48 + i,
}));

/** A record whose JSON text is exactly `length` characters. */
function recordOfLength(length: number) {
  const bare = JSON.stringify({ name: 'long', notes: '' }).length;
  const record = { name: 'long', notes: 'n'.repeat(length - bare) };
  expect(JSON.stringify(record)).toHaveLength(length);
  return record;
}

describe.each(MODELS)('%s', (model) => {
  it.each([
    ['first chunk', 0],
    ['closing chunk', 2],
  ])(
    'fails an overwrite whose %s is refused, leaving the old sound under its old name',
    async (_, index) => {
      quiet();
      const { connection, emulator } = await connectedSession({ model, sounds: seeded });
      const before = emulator.fs.sound(USER_SLOT)!.data;
      emulator.addFault({
        when: { command: FILE, sub: 2, phase: 1, index },
        action: { kind: 'refuse', status: 1, text: 'sample load failed' },
      });
      const upload = connection.uploadRawFile(
        new Uint8Array(1000).fill(7),
        'new sound',
        SOUNDS_ID,
        USER_SLOT,
        undefined,
        false,
        { name: 'new sound', channels: 1, samplerate: 46_875 },
      );
      await expect(upload).rejects.toThrow(
        'Upload failed: The device could not load this sample into its audio engine.',
      );
      expect(emulator.fs.sound(USER_SLOT)!.data).toEqual(before);
      expect((await connection.getFileMetadata(USER_SLOT))?.name).toBe('my loop');
    },
  );

  const pagedInit = (r: DecodedRequest) => r.sub === 7 && r.phase === 4 && r.index === undefined;
  it.each([
    ['at its start', pagedInit],
    ['at a data page', { command: FILE, sub: 7, phase: 4, index: 0 }],
  ] as const)('fails a paged metadata write refused %s and stores nothing', async (_, when) => {
    quiet();
    const { connection, emulator } = await connectedSession({ model, sounds: seeded });
    emulator.addFault({ when, action: { kind: 'refuse', status: 1, text: 'invalid area' } });
    await expect(
      connection.setFileMetadata(USER_SLOT, { ...recordOfLength(1016), name: 'renamed' }),
    ).rejects.toThrow('METADATA_SET failed: That operation is not allowed in this location.');
    const kept = await connection.getFileMetadata(USER_SLOT);
    expect(kept?.name).toBe('my loop');
    expect(kept?.notes).toBeUndefined();
  });

  it.each([
    ['simple', { name: 'renamed' }],
    ['paged', { name: 'renamed', 'sample.mode': 'multi', regions }],
  ])(
    'writes %s metadata to slot 5 only where it is not a read-only factory slot',
    async (_, record) => {
      quiet();
      const { connection } = await connectedSession({ model, sounds: seeded });
      const write = connection.setFileMetadata(5, { ...record });
      if (model === 'EP-133' && 'regions' in record) {
        await expect(write).rejects.toThrow('The K.O. II (EP-133) does not support multisamples');
        expect((await connection.getFileMetadata(5))?.name).toBe('factory five');
      } else if (model === 'EP-1320') {
        await expect(write).rejects.toThrow(
          'METADATA_SET failed: That operation is not allowed in this location.',
        );
        expect((await connection.getFileMetadata(5))?.name).toBe('factory five');
      } else {
        await write;
        expect((await connection.getFileMetadata(5))?.name).toBe('renamed');
      }
    },
  );

  it('a multisample upload is sent only to a model with multisamples, and then whole', async () => {
    quiet();
    const { connection, emulator } = await connectedSession({ model, sounds: seeded });
    const before = emulator.fs.sound(USER_SLOT)!;
    const requests = emulator.requests.length;
    const upload = connection.uploadRawFile(
      new Uint8Array(2400).fill(3),
      'zones',
      SOUNDS_ID,
      USER_SLOT,
      undefined,
      false,
      { name: 'zones', channels: 1, samplerate: 46_875, 'sample.mode': 'multi', regions },
    );
    if (model === 'EP-133') {
      await expect(upload).rejects.toThrow(
        'The K.O. II (EP-133) does not support multisamples — that is an EP-1320 and EP-40 feature. Export as a ZIP instead.',
      );
      expect(emulator.requests.length).toBe(requests);
      expect(emulator.fs.sound(USER_SLOT)).toBe(before);
    } else {
      await upload;
      expect(emulator.fs.sound(USER_SLOT)!.metadata).toMatchObject({
        name: 'zones',
        'sample.mode': 'multi',
        regions,
      });
    }
  });

  it('keeps the 8,192 default when the session start is refused with a text', async () => {
    quiet();
    const { connection, emulator, epDevice } = emulatorSession({ model });
    // a refusal's text read as a size would be "nkno" = 1,852,534,383
    emulator.addFault({
      when: { command: FILE, sub: 1 },
      action: { kind: 'refuse', status: 1, text: 'unknown command' },
    });
    await connection.connect(epDevice);
    expect(connection.chunkSize).toBe(8192);
  });

  it.each([
    [882, 'simple'],
    [883, 'paged'],
    [1016, 'paged'],
  ])(
    'sends a %i-character record in the %s form, no frame longer than the chunk size',
    async (length, form) => {
      const { connection, emulator, device } = await connectedSession({ model, sounds: seeded });
      device.output.recordSent = true;
      const from = emulator.requests.length;
      const record = recordOfLength(length);
      await connection.setFileMetadata(USER_SLOT, { ...record });
      const writes = emulator.requests
        .slice(from)
        .filter((r) => r.sub === 7)
        .map((r) => r.phase);
      expect(writes[0]).toBe(form === 'simple' ? 1 : 4);
      expect(Math.max(...device.output.sent.map((f) => f.length))).toBeLessThanOrEqual(1024);
      expect(await connection.getFileMetadata(USER_SLOT)).toMatchObject(record);
    },
  );

  it('answers the next request at once after its ports were replaced mid-connection', async () => {
    const { connection, device } = await connectedSession({ model, sounds: seeded });
    vi.useFakeTimers();
    device.replacePorts();
    let listed: number[] | null = null;
    void connection.listFiles(SOUNDS_ID).then((entries) => {
      listed = entries.map((e) => e.nodeId);
    });
    await vi.advanceTimersByTimeAsync(100);
    expect(listed).toEqual([5, USER_SLOT]);
    expect(device.input.connection).toBe('open');
  });
});
