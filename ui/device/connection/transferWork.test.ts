// The client's work per request of a transfer, counted against the emulated device: argument
// buffers made for the chunks of an upload, and the turns a long run of requests gives the page.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SOUNDS_ID } from '../../testing/device-emulator';
import { ByteWriter } from '../protocol/bytes';
import { PutDataWriter } from '../protocol/builders';
import { pack7Bit } from '../sysex/pack7Bit';
import { TaskSlices } from '../sysex/taskSlices';
import { connectedSession } from '../testing/emulatorSession';

afterEach(() => vi.restoreAllMocks());

const pcm = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 37 + 200) & 0xff);

describe('upload chunk messages', () => {
  it('are byte for byte the packed command, index and chunk, whatever the chunk length', () => {
    const writer = new PutDataWriter(881);
    const source = pcm(2000);
    // the last group of seven is full, short or a lone byte; the index needs its high byte
    for (const [index, start, end] of [
      [0, 0, 0],
      [1, 5, 6],
      [2, 0, 3],
      [3, 10, 17],
      [300, 0, 881],
      [301, 881, 1000],
    ]) {
      const args = new ByteWriter()
        .u8(2)
        .u8(1)
        .u16(index)
        .bytes(source.subarray(start, end))
        .toBytes();
      expect([...writer.message(index, source, start, end)]).toEqual([5, ...pack7Bit(args)]);
    }
    // one buffer sized for the upload's chunks served them all
    expect(writer.buffersMade).toBe(1);
    const unsized = new PutDataWriter();
    unsized.message(0, source, 0, 10);
    unsized.message(1, source, 0, 5);
    unsized.message(2, source, 0, 20);
    expect(unsized.buffersMade).toBe(2);
  });

  it('of a whole upload come from one argument buffer, and the device stores every byte', async () => {
    const writers = new Set<PutDataWriter>();
    const message = PutDataWriter.prototype.message;
    const spy = vi.spyOn(PutDataWriter.prototype, 'message').mockImplementation(function (
      this: PutDataWriter,
      ...args
    ) {
      writers.add(this);
      return message.apply(this, args);
    });
    const { connection, emulator } = await connectedSession();
    const bytes = pcm(10_000);
    await connection.uploadRawFile(bytes, 'tone', SOUNDS_ID, 42);
    // 12 chunks of up to 881 bytes and the empty closing one
    expect(spy).toHaveBeenCalledTimes(13);
    expect(writers.size).toBe(1);
    expect([...writers][0].buffersMade).toBe(1);
    expect(emulator.fs.sound(42)?.data).toEqual(bytes);
  });
});

describe('long runs of requests', () => {
  it('give the page a turn once per slice of the clock, not per request', async () => {
    let clock = 0;
    let turns = 0;
    const slices = new TaskSlices({
      sliceMs: 40,
      now: () => clock,
      yieldTask: async () => {
        turns++;
      },
    });
    for (let request = 0; request < 100; request++) {
      clock += 10;
      await slices.due();
    }
    // 1,000 ms of requests with a turn after every 40 ms
    expect(turns).toBe(25);
    expect(slices.due()).toBeNull();
  });

  it('of an upload and its download take their turns and still move every byte', async () => {
    let clock = 0;
    let turns = 0;
    const { connection, emulator } = await connectedSession(
      {},
      {
        slices: {
          sliceMs: 40,
          now: () => clock,
          yieldTask: () => {
            turns++;
            return new Promise((resolve) => setTimeout(resolve, 0));
          },
        },
      },
    );
    // every request moves the clock by 1 ms
    const request = connection.request.bind(connection);
    vi.spyOn(connection, 'request').mockImplementation((payload, options) => {
      clock += 1;
      return request(payload, options);
    });
    const bytes = pcm(88_100); // 100 chunks
    const from = emulator.requests.length;
    await connection.uploadRawFile(bytes, 'tone', SOUNDS_ID, 7);
    const downloaded = await connection.downloadFile(7);
    const requests = emulator.requests.length - from;
    expect(downloaded.data).toEqual(bytes);
    expect(emulator.fs.sound(7)?.data).toEqual(bytes);
    expect(turns).toBeGreaterThanOrEqual(Math.floor(requests / 40) - 1);
    expect(turns).toBeLessThanOrEqual(Math.ceil(requests / 40) + 1);
  });
});
