import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildDeviceSampleWav } from '../../audio';
import { SYSEX_EXPERIMENTAL_FLAGS } from '../../core/settings/featureFlags';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import { PROJECTS_ID, SOUNDS_ID, type DeviceEmulator } from '../../testing/device-emulator';
import { DevicePutInitError } from '../protocol/deviceErrors';
import { connectedSession, emulatorSession } from '../testing/emulatorSession';

const FILE = 5;
const sub = (emulator: DeviceEmulator, from = 0) =>
  emulator.requests
    .slice(from)
    .map((r) =>
      r.command === FILE
        ? `${r.sub}${r.phase === undefined ? '' : `.${r.phase}`}`
        : `cmd${r.command}`,
    );
const lastLog = () => getSessionLogEntries().at(-1)?.message;
const quiet = () => {
  const spies = [
    vi.spyOn(console, 'warn').mockImplementation(() => {}),
    vi.spyOn(console, 'error').mockImplementation(() => {}),
  ];
  return () => spies.forEach((s) => s.mockRestore());
};

afterEach(() => vi.restoreAllMocks());

describe('connecting', () => {
  it.each([
    ['EP-133', 'TE032AS001'],
    ['EP-1320', 'TE032AS005'],
    ['EP-40', 'TE032AS006'],
  ] as const)('identifies an %s by its greeting and starts a file session', async (model, sku) => {
    const { connection, emulator } = await connectedSession({ model });
    const device = connection.getConnectedDevice();
    expect(device).toMatchObject({
      product: model,
      sku,
      serial: emulator.serial,
      os_version: emulator.profile.osVersion,
      name: model,
    });
    expect(connection.chunkSize).toBe(1024);
    expect(sub(emulator)).toEqual(['cmd1', '1']);
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      `[Device] Connected: product=${model}, serial=${emulator.serial}, firmware=v${emulator.profile.osVersion}, sku=${sku}`,
    );
  });

  it('fails the connect and drops the transport when the greeting fails', async () => {
    const { connection, emulator, epDevice, device } = emulatorSession();
    emulator.addFault({ when: { command: 1 }, action: { kind: 'disconnect' } });
    await expect(connection.connect(epDevice)).rejects.toThrow(
      `Failed to connect to device: DeviceDisconnectedError: MIDI input ${device.input.id} no longer present in midiAccess`,
    );
    expect(connection.getConnectedDevice()).toBeNull();
    expect(connection.transport.inputId).toBeNull();
  });

  it('keeps the connect when the session start answers too briefly, with chunk size 8192', async () => {
    const restore = quiet();
    const { connection, emulator, epDevice } = emulatorSession();
    emulator.addFault({ when: { command: FILE, sub: 1 }, action: { kind: 'refuse', status: 1 } });
    await connection.connect(epDevice);
    expect(connection.chunkSize).toBe(8192);
    restore();
  });

  it('uses the chunk size the device grants', async () => {
    const { connection } = await connectedSession({ chunkSize: 512 });
    expect(connection.chunkSize).toBe(512);
    expect(await connection.downloadFile(1)).toMatchObject({ size: 4000 });
  });
});

describe('listing and metadata', () => {
  it('lists the root, and the sounds folder page by page', async () => {
    const { connection } = await connectedSession({ listPageEntries: 3 });
    expect((await connection.listFiles()).map((e) => [e.name, e.isDirectory])).toEqual([
      ['sounds', true],
      ['projects', true],
    ]);
    expect((await connection.listFiles(SOUNDS_ID, 0)).map((e) => e.name)).toEqual([
      '001.pcm',
      '002.pcm',
      '003.pcm',
    ]);
    expect((await connection.listFiles(SOUNDS_ID, 1)).map((e) => [e.name, e.size])).toEqual([
      ['950.pcm', 4600],
    ]);
    expect(await connection.listFiles(SOUNDS_ID, 2)).toEqual([]);
    const projects = await connection.listFiles(PROJECTS_ID);
    expect(projects.map((e) => e.name)).toEqual(['01', '02', '03']);
  });

  it('fills a listing page up to the chunk size by default', async () => {
    const sounds = Array.from({ length: 120 }, (_, i) => ({ slot: i + 1 }));
    const { connection } = await connectedSession({ sounds });
    const pages = [];
    for (let page = 0; ; page++) {
      const entries = await connection.listFiles(SOUNDS_ID, page);
      if (entries.length === 0) break;
      pages.push(entries);
    }
    // 15-byte entries in an 884-byte page.
    expect(pages.map((p) => p.length)).toEqual([58, 58, 4]);
    expect(pages.flat().map((e) => e.nodeId)).toEqual(sounds.map((s) => s.slot));
  });

  it('reads each sound with its metadata and an estimated duration', async () => {
    const { connection, emulator } = await connectedSession();
    const entries = await connection.listFilesWithMetadata(SOUNDS_ID);
    expect(entries[0]).toMatchObject({
      nodeId: 1,
      metadata: { name: 'kick', channels: 1, samplerate: 46875, format: 's16' },
    });
    expect(entries[0].metadata?.crc).toBe(emulator.fs.sound(1)?.metadata.crc);
    expect(entries[0].duration).toBeCloseTo(4000 / 2 / 46875);
  });

  it('gives none for the metadata of a missing file', async () => {
    const { connection } = await connectedSession();
    expect(await connection.getFileMetadata(500)).toBeNull();
  });

  it('writes metadata between two session starts and the device keeps it', async () => {
    const { connection, emulator } = await connectedSession();
    const from = emulator.requests.length;
    await connection.setFileMetadata(2, {
      'sound.playmode': 'key',
      'envelope.release': 15,
      'sound.pitch': -3,
    });
    expect(sub(emulator, from)).toEqual(['1', '7.1', '1']);
    expect(await connection.getFileMetadata(2)).toMatchObject({
      name: 'snare',
      'sound.playmode': 'key',
      'sound.pitch': -3,
    });
  });

  it('writes a multisample record in pages that the device assembles', async () => {
    const { connection } = await connectedSession({ model: 'EP-40' });
    const regions = Array.from({ length: 30 }, (_, i) => ({
      'sample.start': i * 1000,
      'sample.end': i * 1000 + 999,
      'sound.rootnote': 40 + i,
    }));
    await connection.setFileMetadata(3, { 'sample.mode': 'multi', regions });
    expect((await connection.getFileMetadata(3))?.regions).toEqual(regions);
  });

  it.each([
    ['EP-133', 'rejects'],
    ['EP-1320', 'rejects'],
    ['EP-40', 'accepts'],
  ] as const)('the %s %s the loop play mode', async (model, verdict) => {
    const restore = quiet();
    const { connection } = await connectedSession({ model });
    // slot 950 holds a user sound on every model (the EP-1320's factory slots are read-only)
    const write = connection.setFileMetadata(950, {
      'sound.playmode': 'loop',
      'envelope.release': 15,
    });
    if (verdict === 'accepts') {
      await write;
      expect((await connection.getFileMetadata(950))?.['sound.playmode']).toBe('loop');
    } else {
      await expect(write).rejects.toThrow(
        'METADATA_SET failed: This device does not support that playback mode.  Loop mode (and other EP-40-only playback modes) are not supported on the EP-133 or EP-1320. Use one-shot or key mode instead, or export to a ZIP.  (device: "unknown playmode")',
      );
      expect(lastLog()).toMatch(
        /^\[Device\] METADATA_SET failed: fileId=950, This device does not support/,
      );
    }
    restore();
  });

  it('renames a slot keeping its audio keys, and refuses a blank name', async () => {
    const { connection } = await connectedSession();
    await connection.renameSlot(1, '  a kick drum with a long name ');
    expect(await connection.getFileMetadata(1)).toMatchObject({
      name: 'a kick drum with',
      channels: 1,
      samplerate: 46875,
      format: 's16',
    });
    await expect(connection.renameSlot(1, '   ')).rejects.toThrow(
      'renameSlot: newName must not be empty',
    );
  });

  it('reports storage from the sounds folder', async () => {
    const { connection, emulator } = await connectedSession({ capacityBytes: 1_000_000 });
    const used = emulator.fs.soundsBytesUsed();
    expect(await connection.getStorageInfo()).toEqual({
      maxCapacity: 1_000_000,
      freeSpace: 1_000_000 - used,
      usedSpace: used,
    });
  });

  it('lets a waiting operation run between metadata pages', async () => {
    const { connection, emulator } = await connectedSession();
    await connection.setFileMetadata(1, { notes: 'x'.repeat(3000) });
    const from = emulator.requests.length;
    await Promise.all([connection.getFileMetadata(1), connection.listFiles()]);
    expect(sub(emulator, from)).toEqual(['7.2', '4', '7.2', '7.2', '7.2']);
  });
});

describe('uploads', () => {
  it('sends 1,000 bytes as chunks of 881 and 119 and an empty closing chunk, then metadata and a session start', async () => {
    const { connection, emulator } = await connectedSession();
    const bytes = Uint8Array.from({ length: 1000 }, (_, i) => i & 0xff);
    const output = connectedOutput(emulator);
    const progress: Array<[number, number]> = [];
    const from = emulator.requests.length;
    const id = await connection.uploadRawFile(
      bytes,
      'tone',
      SOUNDS_ID,
      42,
      (d, t) => progress.push([d, t]),
      false,
      {
        name: 'tone',
        channels: 1,
        samplerate: 46875,
        format: 's16',
      },
    );
    expect(id).toBe(42);
    expect(sub(emulator, from)).toEqual(['2.0', '2.1', '2.1', '2.1', '7.1', '1']);
    expect(output.putDataSizes()).toEqual([881, 119, 0]);
    expect(progress).toEqual([
      [881, 1000],
      [1000, 1000],
    ]);
    expect(emulator.fs.sound(42)?.data).toEqual(bytes);
    expect(emulator.fs.sound(42)?.metadata).toMatchObject({ name: 'tone', channels: 1 });
  });

  it('lets the device choose a slot for file id 0', async () => {
    const { connection, emulator } = await connectedSession({ model: 'EP-1320' });
    const id = await connection.uploadRawFile(new Uint8Array(10), 'x', SOUNDS_ID);
    expect(id).toBe(221);
    expect(emulator.fs.sound(221)).toBeDefined();
  });

  it('raises the device refusal of a read-only factory slot as DevicePutInitError', async () => {
    const restore = quiet();
    const { connection } = await connectedSession({ model: 'EP-1320' });
    const error = await connection
      .uploadRawFile(new Uint8Array(10), 'x', SOUNDS_ID, 5)
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DevicePutInitError);
    expect((error as Error).message).toBe('Device rejected upload (status 1): invalid area');
    restore();
  });

  it('uploads a 24-bit stereo TNGE WAV as 16-bit with its name and sound keys', async () => {
    const { connection, emulator } = await connectedSession({ model: 'EP-40' });
    const frames = 300;
    const pcm24 = new Uint8Array(frames * 2 * 3);
    for (let i = 0; i < frames * 2; i++) pcm24.set([0x00, 0x00, 0x40], i * 3);
    const wav = buildDeviceSampleWav(pcm24, {
      bitsPerSample: 24,
      channels: 2,
      sampleRate: 44100,
      tngeMetadata: { 'sound.pitch': 4 },
    });
    const file = { name: '007 Bass hit!.wav', arrayBuffer: async () => wav.slice().buffer };
    const id = await connection.uploadFile(file, SOUNDS_ID, 7);
    const stored = emulator.fs.sound(id)!;
    expect(stored.data?.length).toBe(frames * 2 * 2);
    expect(new DataView(stored.data!.buffer).getInt16(0, true)).toBe(0x4000);
    expect(stored.metadata).toMatchObject({
      name: 'Bass hit',
      channels: 2,
      samplerate: 44100,
      format: 's16',
      'sound.pitch': 4,
    });
    expect(getSessionLogEntries().map((e) => e.message)).toEqual(
      expect.arrayContaining([
        `[Device] Upload init: assignedFileId=7, size=${frames * 4}`,
        `[Device] Upload complete: fileId=7, bytes=${frames * 4}`,
      ]),
    );
  });

  it('refuses a file that is not a PCM WAV', async () => {
    const restore = quiet();
    const { connection } = await connectedSession();
    await expect(
      connection.uploadFile(
        { name: 'x.wav', arrayBuffer: async () => new ArrayBuffer(20) },
        SOUNDS_ID,
      ),
    ).rejects.toThrow('Invalid WAV file');
    restore();
  });

  it('replaces a project archive and reads it back', async () => {
    const { connection, emulator } = await connectedSession();
    const folder = emulator.fs.projectFolder(3)!;
    const tar = Uint8Array.from({ length: 5000 }, (_, i) => (i * 7) & 0xff);
    const id = await connection.uploadRawFile(tar, '03', PROJECTS_ID, folder.id, undefined, true);
    expect(id).toBe(folder.id);
    expect((await connection.downloadFile(folder.id)).data).toEqual(tar);
  });

  it('keeps uploads and listings from interleaving their requests', async () => {
    const { connection, emulator } = await connectedSession();
    const from = emulator.requests.length;
    await Promise.all([
      connection.uploadRawFile(new Uint8Array(2000), 'x', SOUNDS_ID, 10),
      connection.listFiles(),
    ]);
    expect(sub(emulator, from)).toEqual(['2.0', '2.1', '2.1', '2.1', '2.1', '1', '4']);
  });
});

describe('downloads', () => {
  it('fetches a sound exactly, reporting progress per page', async () => {
    const { connection, emulator } = await connectedSession();
    const progress: number[] = [];
    const result = await connection.downloadFile(950, (received) => progress.push(received));
    expect(result).toMatchObject({ filename: '950.pcm', size: 4600 });
    expect(result.data).toEqual(emulator.fs.sound(950)?.data);
    expect(progress.at(-1)).toBe(4600);
    expect(progress.length).toBe(Math.ceil(4600 / progress[0]));
  });

  it('returns a project folder as its tar archive', async () => {
    const { connection, emulator } = await connectedSession();
    const result = await connection.downloadFile(emulator.fs.projectFolder(1)!.id);
    expect(new TextDecoder().decode(result.data.subarray(257, 262))).toBe('ustar');
    expect(new TextDecoder().decode(result.data.subarray(0, 5))).toBe('pads/');
  });

  it('accepts a final page with status 0x40', async () => {
    const { connection } = await connectedSession({ lastPageStatus: 0x40 });
    expect((await connection.downloadFile(1)).data.length).toBe(4000);
  });

  it('keeps exactly the announced size when the device sends more', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.files.levers.downloadSizeSkew = -5;
    const result = await connection.downloadFile(1);
    expect(result.size).toBe(3995);
    expect(result.data).toEqual(emulator.fs.sound(1)!.data!.subarray(0, 3995));
  });

  it('fails a download that runs out before the announced size instead of truncating it', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.files.levers.downloadSizeSkew = 100;
    // 884 data bytes a page at chunk size 1024: pages 0-4 hold the file, page 5 comes back empty.
    const pages = 5;
    await expect(connection.downloadFile(1)).rejects.toThrow(
      `Download stalled at page ${pages}: received empty chunk (4000/4100 bytes)`,
    );
    expect(lastLog()).toBe(`[Device] Download stalled: fileId=1, page=${pages}, 4000/4100 bytes`);
  });

  it.each([
    ['a missing file', () => ({}), 'Failed to initialize download - invalid response'],
    [
      'a refused page',
      (e: DeviceEmulator) =>
        e.addFault({
          when: { command: FILE, sub: 3, phase: 1 },
          action: { kind: 'refuse', status: 1 },
        }),
      'Failed to receive chunk 0',
    ],
  ])('fails on %s', async (_label, arrange, message) => {
    const { connection, emulator } = await connectedSession();
    arrange(emulator);
    await expect(connection.downloadFile(_label === 'a missing file' ? 777 : 1)).rejects.toThrow(
      message,
    );
  });

  it('stops with an AbortError when its signal is set', async () => {
    const { connection } = await connectedSession();
    const controller = new AbortController();
    const error = await connection
      .downloadFile(1, () => controller.abort(), controller.signal)
      .catch((e: unknown) => e as DOMException);
    expect(error).toMatchObject({ name: 'AbortError', message: 'Download aborted' });
  });
});

describe('delete and playback', () => {
  it('deletes a sound, and refuses while it plays or when it is missing', async () => {
    const { connection, emulator } = await connectedSession();
    await connection.startPlayback(2);
    expect(emulator.files.playing).toBe(2);
    await expect(connection.deleteFile(2)).rejects.toThrow(
      'Delete failed: The device refused to delete this slot.  Stop any playback that references this sample and unassign it from any pad, then try again.  (device: "failed to delete")',
    );
    await connection.stopPlayback(2);
    await connection.deleteFile(2);
    expect(emulator.fs.sound(2)).toBeUndefined();
    await expect(connection.deleteFile(2)).rejects.toThrow(
      'Delete failed: The device does not have a file at that ID.  Refresh the device file list and try again.  (device: "invalid file id")',
    );
    expect(lastLog()).toMatch(
      /^\[Device\] Delete failed: fileId=2, The device does not have a file/,
    );
  });

  it('refuses to delete a read-only factory sound of the EP-1320', async () => {
    const { connection } = await connectedSession({ model: 'EP-1320' });
    await expect(connection.deleteFile(1)).rejects.toThrow(
      /^Delete failed: The device refused to delete this slot\./,
    );
  });

  it('reports a write after the device lost its file session', async () => {
    const { connection, emulator } = await connectedSession();
    emulator.powerCycle();
    await expect(connection.deleteFile(1)).rejects.toThrow(
      'Delete failed: A file session was not started before this write.  Reconnect the device or restart this operation so the session is re-initialised.  (device: "not initialized")',
    );
  });

  it('formats playback refusals, including a bare status', async () => {
    const { connection, emulator } = await connectedSession();
    await expect(connection.auditionSlot(600)).rejects.toThrow(
      /^Playback start failed: The device does not have a file at that ID\./,
    );
    emulator.addFault({
      when: { command: FILE, sub: 5 },
      action: { kind: 'refuse', status: 0x21 },
    });
    await expect(connection.stopPlayback(1)).rejects.toThrow(
      'Playback stop failed: Device returned status 0x21.  Try the operation again.  If it keeps failing, reconnect or power cycle the device.',
    );
  });

  it('refuses the gated experiments', async () => {
    const { connection } = await connectedSession();
    await expect(connection.switchActiveProject(2)).rejects.toThrow(
      'switchActiveProject is gated behind SYSEX_EXPERIMENTAL_FLAGS.projectSwitch',
    );
    await expect(connection.dumpGroup(1)).rejects.toThrow(
      'dumpGroup is gated behind SYSEX_EXPERIMENTAL_FLAGS.groupDump until the response layout is hardware-verified',
    );
  });

  it('follows the shared experiment switch board', async () => {
    const { connection } = await connectedSession();
    SYSEX_EXPERIMENTAL_FLAGS.projectSwitch = true;
    try {
      // Past the gate, the command's own argument check answers.
      await expect(connection.switchActiveProject(0)).rejects.toThrow(
        'buildProjectSwitchMessage: project must be an integer 1..9 (got 0)',
      );
    } finally {
      SYSEX_EXPERIMENTAL_FLAGS.projectSwitch = false;
    }
  });
});

/** Reads PUT_DATA chunk sizes off the wire by decoding what the client sent. */
function connectedOutput(emulator: DeviceEmulator) {
  const sizes: number[] = [];
  const original = emulator.receive.bind(emulator);
  emulator.receive = (bytes: Uint8Array) => {
    // frame: header 8, command byte, packed args, end byte; args = [2, 1, u16 index, data...]
    const packed = bytes.subarray(9, bytes.length - 1);
    const raw = packed.length - Math.ceil(packed.length / 8);
    if (bytes[8] === FILE && packed[1] === 2 && packed[2] === 1) sizes.push(raw - 4);
    original(bytes);
  };
  return { putDataSizes: () => sizes };
}
