// The emulator checked against the protocol's own byte examples, without the client,
// so the two cannot drift into agreeing on a mistake.
import { describe, expect, it } from 'vitest';
import { DeviceEmulator } from './DeviceEmulator';
import { decodeSevenBit, encodeSevenBit } from './wire';

const hex = (bytes: ArrayLike<number>) =>
  Array.from(bytes, (b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');
const bytes = (text: string) => Uint8Array.from(text.split(' ').map((h) => parseInt(h, 16)));

/** Sends raw bytes to a fresh device and collects what it answers. */
async function exchange(emulator: DeviceEmulator, frame: Uint8Array): Promise<Uint8Array[]> {
  const replies: Uint8Array[] = [];
  emulator.onReply = (reply) => replies.push(reply);
  emulator.receive(frame);
  await new Promise((r) => setTimeout(r, 0));
  return replies;
}

function fileFrame(counter: number, args: number[], deviceId = 0, session2 = 0x79): Uint8Array {
  return Uint8Array.from([
    0xf0,
    0x00,
    0x20,
    0x76,
    deviceId,
    0x40,
    session2,
    counter,
    0x05,
    ...encodeSevenBit(Uint8Array.from(args)),
    0xf7,
  ]);
}

/** The reply array a client works with: [body 0, status, unpacked data...]. */
function replyArray(frame: Uint8Array): number[] {
  return [frame[8], frame[9], ...decodeSevenBit(frame.subarray(10, frame.length - 1))];
}

const started = async (emulator = new DeviceEmulator()) => {
  await exchange(emulator, bytes('F0 00 20 76 00 40 79 01 05 00 01 01 00 00 04 00 F7'));
  return emulator;
};

describe('7-bit packing vectors', () => {
  it('packs the worked examples', () => {
    expect(hex(encodeSevenBit(bytes('81 02')))).toBe('01 01 02');
    expect(hex(encodeSevenBit(bytes('01 01 00 00 04 00')))).toBe('00 01 01 00 00 04 00');
  });

  it('has the packed lengths 0, 8, 10 for 0, 7, 8 bytes and round-trips lengths 0..64', () => {
    expect([0, 7, 8].map((n) => encodeSevenBit(new Uint8Array(n)).length)).toEqual([0, 8, 10]);
    for (let n = 0; n <= 64; n++) {
      const data = Uint8Array.from({ length: n }, (_, i) => (i * 73 + n * 11) & 0xff);
      const packed = encodeSevenBit(data);
      expect(packed.length).toBe(n + Math.ceil(n / 7));
      expect(packed.every((b) => b < 0x80)).toBe(true);
      expect(decodeSevenBit(packed)).toEqual(data);
    }
  });

  it('unpacks a lone trailing header byte to nothing', () => {
    expect(hex(decodeSevenBit(bytes('00 01 02 03 04 05 06 07 7F')))).toBe('01 02 03 04 05 06 07');
  });
});

describe('frames', () => {
  it('answers the worked greeting frame with the flipped session byte and the same counter', async () => {
    const [reply] = await exchange(
      new DeviceEmulator({ model: 'EP-40' }),
      bytes('F0 00 20 76 00 40 79 00 01 F7'),
    );
    expect(hex(reply.subarray(0, 8))).toBe('F0 00 20 76 00 40 39 00');
    expect(reply.at(-1)).toBe(0xf7);
    expect(reply.subarray(1, -1).every((b) => b < 0x80)).toBe(true);
    const answer = replyArray(reply);
    expect(answer[1]).toBe(0);
    const text = new TextDecoder().decode(Uint8Array.from(answer.slice(2, answer.indexOf(0, 2))));
    expect(text).toContain('product:EP-40');
    expect(text).toContain('sku:TE032AS006');
  });

  it('answers the worked file-session frame with the chunk size at reply offsets 3-6', async () => {
    const [reply] = await exchange(
      new DeviceEmulator(),
      bytes('F0 00 20 76 00 40 79 01 05 00 01 01 00 00 04 00 F7'),
    );
    expect(hex(reply.subarray(0, 8))).toBe('F0 00 20 76 00 40 39 01');
    const answer = replyArray(reply);
    expect(answer.length).toBeGreaterThanOrEqual(7);
    expect(answer[1]).toBe(0);
    expect(hex(answer.slice(3, 7))).toBe('00 00 04 00');
  });

  it('echoes a session2 override of 0x7C as 0x3C', async () => {
    const [reply] = await exchange(new DeviceEmulator(), bytes('F0 00 20 76 00 40 7C 05 01 F7'));
    expect(hex(reply.subarray(4, 8))).toBe('00 40 3C 05');
  });

  it('ignores frames for another device id and answers under its own', async () => {
    const emulator = new DeviceEmulator({ deviceId: 3 });
    expect(await exchange(emulator, bytes('F0 00 20 76 00 40 79 00 01 F7'))).toEqual([]);
    const [reply] = await exchange(emulator, bytes('F0 00 20 76 03 40 79 00 01 F7'));
    expect(reply[4]).toBe(3);
  });
});

describe('identity', () => {
  it.each(['EP-133', 'EP-1320', 'EP-40'] as const)(
    'the %s answers the all-call identity request as a Universal Identity Reply',
    async (model) => {
      const [reply] = await exchange(
        new DeviceEmulator({ model, deviceId: 9 }),
        bytes('F0 7E 7F 06 01 F7'),
      );
      expect([reply[0], reply[1], reply[3], reply[4]]).toEqual([0xf0, 0x7e, 0x06, 0x02]);
      expect(reply[2]).toBe(9);
      expect(hex(reply.subarray(5, 8))).toBe('00 20 76');
      expect(reply.at(-1)).toBe(0xf7);
    },
  );
});

describe('reply layouts', () => {
  it('lists entries as u16 node id, u8 flags, u32 size and a NUL-ended name from offset 4', async () => {
    const emulator = await started();
    const [reply] = await exchange(emulator, fileFrame(2, [4, 0, 0, 0x03, 0xe8]));
    const answer = replyArray(reply);
    expect(answer.slice(4, 11)).toEqual([0, 1, 0, 0, 0, 0x0f, 0xa0]);
    expect(new TextDecoder().decode(Uint8Array.from(answer.slice(11, 18)))).toBe('001.pcm');
    expect(answer[18]).toBe(0);
    const [root] = await exchange(emulator, fileFrame(3, [4, 0, 0, 0, 0]));
    expect(replyArray(root).slice(4, 7)).toEqual([0x03, 0xe8, 0x02]);
  });

  it('answers an upload start with the assigned id, or a refusal text after the status', async () => {
    const emulator = await started(new DeviceEmulator({ model: 'EP-1320' }));
    const name = [...new TextEncoder().encode('x')];
    const [ok] = await exchange(
      emulator,
      fileFrame(2, [2, 0, 0x05, 0x01, 0x2c, 0x03, 0xe8, 0, 0, 0, 4, ...name, 0]),
    );
    expect(replyArray(ok).slice(1, 4)).toEqual([0, 0x01, 0x2c]);
    const [refused] = await exchange(
      emulator,
      fileFrame(3, [2, 0, 0x05, 0, 5, 0x03, 0xe8, 0, 0, 0, 4, ...name, 0]),
    );
    const answer = replyArray(refused);
    expect(answer[1]).not.toBe(0);
    expect(new TextDecoder().decode(Uint8Array.from(answer.slice(2)))).toBe('invalid area');
  });

  it('opens a download with flags, node id, size and name at offsets 2, 3, 5 and 9', async () => {
    const emulator = await started();
    const [reply] = await exchange(emulator, fileFrame(2, [3, 0, 0, 1, 0, 0, 0, 0]));
    const answer = replyArray(reply);
    expect(answer.slice(1, 9)).toEqual([0, 0, 0, 1, 0, 0, 0x0f, 0xa0]);
    expect(new TextDecoder().decode(Uint8Array.from(answer.slice(9, -1)))).toBe('001.pcm');
    const [page] = await exchange(emulator, fileFrame(3, [3, 1, 0, 0]));
    const data = replyArray(page);
    expect(data.slice(1, 4)).toEqual([0, 0, 0]);
    expect(Uint8Array.from(data.slice(4))).toEqual(
      emulator.fs.sound(1)!.data!.subarray(0, data.length - 4),
    );
  });

  it('ends a refusal text of a delete with a 0 byte', async () => {
    const emulator = await started();
    const [reply] = await exchange(emulator, fileFrame(2, [6, 0x02, 0x00]));
    const answer = replyArray(reply);
    expect(answer[1]).not.toBe(0);
    expect(answer.at(-1)).toBe(0);
    expect(new TextDecoder().decode(Uint8Array.from(answer.slice(2, -1)))).toBe('invalid file id');
  });
});

describe('key zones', () => {
  const zoned = JSON.stringify({ 'sample.mode': 'multi', regions: [{ 'sample.end': 10 }] });
  // slot 950, a user slot on every model
  const metadataSet = (text: string) => [7, 1, 0x03, 0xb6, ...new TextEncoder().encode(text), 0];

  it.each([
    ['EP-133', 1, 'value out of range'],
    ['EP-1320', 0, ''],
    ['EP-40', 0, ''],
  ] as const)(
    'a write of key zones to a sound of the %s answers %i',
    async (model, status, text) => {
      const emulator = await started(new DeviceEmulator({ model }));
      const [reply] = await exchange(emulator, fileFrame(2, metadataSet(zoned)));
      const answer = replyArray(reply);
      expect(answer[1]).toBe(status);
      expect(new TextDecoder().decode(Uint8Array.from(answer.slice(2, -1)))).toBe(text);
      expect(emulator.fs.sound(950)!.metadata['sample.mode']).toBe(status ? undefined : 'multi');
    },
  );
});
