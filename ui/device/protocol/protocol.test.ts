import { describe, expect, it } from 'vitest';
import { MidiTransport } from '../midi/MidiTransport';
import { unpack7Bit } from '../sysex/pack7Bit';
import { SysexSession } from '../sysex/SysexSession';
import * as b from './builders';
import { packedBlockSize } from './commands';
import {
  classifyDeviceError,
  DEVICE_ERROR_TABLE,
  DevicePutInitError,
  formatDeviceError,
  isNoRoomRefusal,
} from './deviceErrors';
import * as p from './parsers';

const hex = (bytes: Uint8Array) =>
  [...bytes].map((x) => x.toString(16).padStart(2, '0').toUpperCase()).join(' ');
const args = (payload: Uint8Array) => [...unpack7Bit(payload.subarray(1))];
const text = (s: string) => [...new TextEncoder().encode(s)];

describe('request frames', () => {
  it('builds the greeting and file-session start frames byte for byte', () => {
    const transport = new MidiTransport();
    const session = new SysexSession();
    expect(
      hex(transport.buildSysexMessage(b.buildGreetingMessage(), session.getHeaderBytes())),
    ).toBe('F0 00 20 76 00 40 79 00 01 F7');
    expect(
      hex(transport.buildSysexMessage(b.buildFileInitMessage(1024), session.getHeaderBytes())),
    ).toBe('F0 00 20 76 00 40 79 01 05 00 01 01 00 00 04 00 F7');
  });

  it('lays out every file command argument block', () => {
    expect(args(b.buildFileListMessage(1000, 2))).toEqual([4, 0, 2, 0x03, 0xe8]);
    expect(args(b.buildMetadataGetMessage(5, 1))).toEqual([7, 2, 0, 5, 0, 1]);
    expect(args(b.buildMetadataSetMessage(5, { name: 'a' }))).toEqual([
      7,
      1,
      0,
      5,
      ...text('{"name":"a"}'),
      0,
    ]);
    expect(args(b.buildMetadataSetPagedInitMessage(5, 300))).toEqual([7, 4, 0, 0, 5, 0, 0, 1, 44]);
    expect(args(b.buildMetadataSetPagedDataMessage(3, Uint8Array.of(9)))).toEqual([
      7, 4, 1, 0, 3, 9,
    ]);
    expect(
      args(
        b.buildFilePutInitMessage(
          7,
          1000,
          0x12345,
          'kick',
          { channels: 2, samplerate: 46875 },
          false,
        ),
      ),
    ).toEqual([
      2,
      0,
      0x05,
      0,
      7,
      0x03,
      0xe8,
      0,
      0x01,
      0x23,
      0x45,
      ...text('kick'),
      0,
      ...text('{"channels":2,"samplerate":46875}'),
      0,
    ]);
    expect(args(b.buildFilePutInitMessage(0, 2000, 10, '01', null, true))).toEqual([
      2,
      0,
      0x06,
      0,
      0,
      0x07,
      0xd0,
      0,
      0,
      0,
      10,
      ...text('01'),
      0,
    ]);
    expect(args(b.buildFilePutDataMessage(258, Uint8Array.of(1, 2)))).toEqual([2, 1, 1, 2, 1, 2]);
    expect(args(b.buildFileGetInitMessage(300))).toEqual([3, 0, 1, 44, 0, 0, 0, 0]);
    expect(args(b.buildFileGetDataMessage(70))).toEqual([3, 1, 0, 70]);
    expect(args(b.buildPlaybackStartMessage(9))).toEqual([5, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0]);
    expect(args(b.buildPlaybackStopMessage(9))).toEqual([5, 2, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0]);
    expect(args(b.buildFileDeleteMessage(999))).toEqual([6, 0x03, 0xe7]);
    expect(args(b.buildGroupDumpMessage(3))).toEqual([4, 0, 0, 0, 3]);
    expect(args(b.buildProjectSwitchMessage(2))).toEqual([
      7,
      1,
      0x07,
      0xd0,
      ...text('{"active":2000}'),
      0,
    ]);
  });

  it('cuts an upload name to 54 characters and refuses a project outside 1..9', () => {
    const long = 'x'.repeat(60);
    expect(
      args(b.buildFilePutInitMessage(1, 1000, 1, long, null, false)).slice(11, -1),
    ).toHaveLength(54);
    expect(() => b.buildProjectSwitchMessage(10)).toThrow(
      'buildProjectSwitchMessage: project must be an integer 1..9 (got 10)',
    );
  });

  it('sizes data blocks so a full chunk still fits its frame', () => {
    expect(packedBlockSize(1024, 18)).toBe(881);
    expect(packedBlockSize(1024, 20)).toBe(879);
    const frame = new MidiTransport().buildSysexMessage(
      b.buildFilePutDataMessage(0, new Uint8Array(881)),
      new SysexSession().getHeaderBytes(),
    );
    expect(frame.length).toBe(1022);
  });
});

describe('reply parsers', () => {
  it('reads the greeting text into the seven known keys', () => {
    const reply = Uint8Array.of(
      1,
      0,
      ...text(' product : EP-133 ;sku:TE032AS001;junk;extra:1;os_version:2.0.5;serial:a:b;;'),
      0,
      0x41,
    );
    expect(p.parseGreetingResponse(reply)).toEqual({
      product: 'EP-133',
      sku: 'TE032AS001',
      os_version: '2.0.5',
      serial: 'a:b',
    });
  });

  it('falls back on short replies', () => {
    expect(p.parseGreetingResponse(Uint8Array.of(1, 0))).toEqual({});
    expect(p.parseFileInitResponse(Uint8Array.of(5, 0, 1, 0, 0, 4))).toBe(8192);
    expect(p.parseFileInitResponse(Uint8Array.of(5, 0, 1, 0, 0, 0x10, 0))).toBe(4096);
  });

  it('reads listing entries while 7 bytes remain', () => {
    const reply = Uint8Array.of(
      5,
      0,
      0,
      0,
      0x03,
      0xe8,
      2,
      0,
      0,
      0,
      0,
      ...text('sounds'),
      0,
      0,
      1,
      0,
      0,
      0,
      0x10,
      0,
      ...text('001.pcm'),
      0,
      1,
      2,
    );
    expect(p.parseFileListResponse(reply)).toEqual([
      { nodeId: 1000, flags: 2, size: 0, name: 'sounds', isDirectory: true },
      { nodeId: 1, flags: 0, size: 4096, name: '001.pcm', isDirectory: false },
    ]);
  });

  it('reads upload, download and data replies', () => {
    expect(p.parseFilePutInitResponse(Uint8Array.of(5, 0, 0x01, 0x2c))).toBe(300);
    expect(p.parseFilePutInitResponse(Uint8Array.of(5, 0, 1))).toBeNull();
    const refused = (() => {
      try {
        p.parseFilePutInitResponse(Uint8Array.of(5, 3, ...text('invalid area')));
      } catch (e) {
        return e as DevicePutInitError;
      }
    })();
    expect(refused).toBeInstanceOf(DevicePutInitError);
    expect(refused).toMatchObject({
      status: 3,
      deviceMessage: 'invalid area',
      message: 'Device rejected upload (status 3): invalid area',
    });
    expect(new DevicePutInitError(1, '').message).toBe(
      'Device rejected upload (status 1): no message',
    );
    expect(
      p.parseFileGetInitResponse(Uint8Array.of(5, 0, 0, 0, 1, 0, 0, 1, 0, ...text('001.pcm'), 0)),
    ).toEqual({
      status: 0,
      flags: 0,
      nodeId: 1,
      size: 256,
      filename: '001.pcm',
    });
    expect(p.parseFileGetInitResponse(Uint8Array.of(5, 1, 0, 0, 1, 0, 0, 1, 0))).toBeNull();
    for (const status of [0, 0x40, 0x10])
      expect(p.parseFileGetDataResponse(Uint8Array.of(5, status, 0, 2, 9))?.page).toBe(2);
    expect(p.parseFileGetDataResponse(Uint8Array.of(5, 1, 0, 2, 9))).toBeNull();
  });

  it('reads a group dump only when it holds all twelve pads', () => {
    const pads = Array.from({ length: 12 }, (_, i) => [0, i + 1, ...new Array(10).fill(0)]).flat();
    const dump = p.parseGroupDumpResponse(Uint8Array.of(5, 0, 0, 7, ...pads));
    expect(dump?.groupFid).toBe(7);
    expect(dump?.pads[11]).toMatchObject({ padIndex: 12, soundId: 12 });
    expect(p.parseGroupDumpResponse(Uint8Array.of(5, 0, 0, 7, ...pads.slice(1)))).toBeNull();
  });
});

describe('device error classification', () => {
  const reply = (status: number, message: string) =>
    Uint8Array.of(5, status, ...text(message), 0, ...text('ignored'));

  it('formats message, hint, power-cycle flag and the device text joined by two spaces', () => {
    expect(formatDeviceError(classifyDeviceError(reply(1, ' sample load failed '))!)).toBe(
      'The device could not load this sample into its audio engine.  Power cycle the device and try again.  The device may be in a wedged state.  Power cycle recommended.  (device: "sample load failed")',
    );
  });

  it.each([
    ['error: failed to delete node', 'The device refused to delete this slot.'],
    ['invalid file id 12', 'The device does not have a file at that ID.'],
    ['unknown playmode loop', 'This device does not support that playback mode.'],
    ['bogus', 'Device error: bogus'],
  ])('classifies "%s"', (deviceText, message) => {
    expect(classifyDeviceError(reply(1, deviceText))?.message).toBe(message);
  });

  it('takes the first rule in table order, so "invalid file id" wins over "invalid id"', () => {
    const fileIdRule = DEVICE_ERROR_TABLE.findIndex((r) => r.match === 'invalid file id');
    expect(fileIdRule).toBeLessThan(DEVICE_ERROR_TABLE.findIndex((r) => r.match === 'invalid id'));
    expect(classifyDeviceError(reply(1, 'Invalid File Id'))?.message).toBe(
      'Device error: Invalid File Id',
    );
  });

  it('handles success, empty replies and a bare status', () => {
    expect(classifyDeviceError(Uint8Array.of(5, 0))).toBeNull();
    expect(classifyDeviceError(Uint8Array.of(5))).toMatchObject({
      status: 255,
      message: 'Device returned an empty response.',
    });
    const bare = classifyDeviceError(Uint8Array.of(5, 0x21))!;
    expect(bare.message).toBe('Device returned status 0x21.');
    expect(formatDeviceError(bare)).toBe(
      'Device returned status 0x21.  Try the operation again.  If it keeps failing, reconnect or power cycle the device.',
    );
  });
});

describe('upload refusals', () => {
  it.each([
    ['not enough space', true],
    ['no free slot', true],
    ['Not Enough Space ', true],
    ['invalid area', false],
    ['', false],
  ])('a refusal "%s" says whether the device has no room (%s)', (words, noRoom) => {
    const refused = new DevicePutInitError(1, words);
    expect(refused.noRoom).toBe(noRoom);
    expect(isNoRoomRefusal(refused)).toBe(noRoom);
  });

  it('takes no other error for a full device, whatever its words', () => {
    expect(isNoRoomRefusal(new Error('Device rejected upload (status 1): not enough space'))).toBe(
      false,
    );
  });
});
