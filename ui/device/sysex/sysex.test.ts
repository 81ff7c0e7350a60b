import { describe, expect, it } from 'vitest';
import { pack7Bit, readNulString, unpack7Bit } from './pack7Bit';
import { SysexSession } from './SysexSession';
import { PromiseMutex } from './PromiseMutex';
import { errorKind } from '../../core/diagnostics/errors';
import { classifySendError, DeviceDisconnectedError } from './errors';

function pseudoRandomBytes(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed * 2654435761 + 1;
  for (let i = 0; i < length; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

describe('7-bit packing', () => {
  it('packs the worked examples', () => {
    expect([...pack7Bit([0x81, 0x02])]).toEqual([0x01, 0x01, 0x02]);
    expect([...pack7Bit([0x01, 0x01, 0x00, 0x00, 0x04, 0x00])]).toEqual([
      0x00, 0x01, 0x01, 0x00, 0x00, 0x04, 0x00,
    ]);
  });

  it('round-trips every length from 0 to 64 with n + ceil(n/7) packed bytes, all below 0x80', () => {
    for (let n = 0; n <= 64; n++) {
      for (const data of [
        pseudoRandomBytes(n, n),
        new Uint8Array(n).fill(0xff),
        new Uint8Array(n),
      ]) {
        const packed = pack7Bit(data);
        expect(packed.length).toBe(n + Math.ceil(n / 7));
        expect(packed.every((b) => b < 0x80)).toBe(true);
        expect(unpack7Bit(packed)).toEqual(data);
      }
    }
  });

  it('gives 0, 8 and 10 bytes for 0, 7 and 8 input bytes', () => {
    expect(pack7Bit([]).length).toBe(0);
    expect(pack7Bit(new Uint8Array(7)).length).toBe(8);
    expect(pack7Bit(new Uint8Array(8)).length).toBe(10);
  });

  it('unpacks a trailing header byte with no data to nothing', () => {
    expect([...unpack7Bit([0x01, 0x05, 0x7f])]).toEqual([0x85, 0x7f]);
    expect([...unpack7Bit([0x00, 1, 2, 3, 4, 5, 6, 7, 0x00])]).toEqual([1, 2, 3, 4, 5, 6, 7]);
  });

  it('reads a NUL-terminated UTF-8 string and counts its terminator', () => {
    const bytes = new Uint8Array([0x41, 0xc3, 0xa9, 0x00, 0x42]);
    expect(readNulString(bytes, 0)).toEqual({ text: 'Aé', bytesRead: 4 });
    expect(readNulString(bytes, 4)).toEqual({ text: 'B', bytesRead: 2 });
  });
});

describe('SysexSession', () => {
  it('wraps the counter after 128 frames', () => {
    const session = new SysexSession();
    const counters = Array.from({ length: 129 }, () => session.getHeaderBytes().messageCounter);
    expect(counters[0]).toBe(0);
    expect(counters[127]).toBe(127);
    expect(counters[128]).toBe(0);
  });

  it('matches only the counter of the frame built last, with session2 flipped by 0x40', () => {
    const session = new SysexSession();
    session.getHeaderBytes();
    session.getHeaderBytes();
    expect(session.matchesResponse(0x40, 0x39, 1)).toBe(true);
    expect(session.matchesResponse(0x40, 0x39, 0)).toBe(false);
    expect(session.matchesResponse(0x40, 0x79, 1)).toBe(false);
    expect(session.matchesResponse(0x41, 0x39, 1)).toBe(false);
    expect(session.matchesResponse(0x40, 0x3c, 1, 124)).toBe(true);
    expect(session.matchesResponse(0x40, 0x39, 1, 124)).toBe(false);
  });

  it('expects counter 127 right after a wrap and 0 after reset', () => {
    const session = new SysexSession();
    for (let i = 0; i < 128; i++) session.getHeaderBytes();
    expect(session.matchesResponse(0x40, 0x39, 127)).toBe(true);
    session.reset();
    expect(session.getHeaderBytes().messageCounter).toBe(0);
  });
});

describe('PromiseMutex', () => {
  it('serves waiters first come, first served and hands the lock over directly', async () => {
    const mutex = new PromiseMutex();
    const order: string[] = [];
    const task = (name: string) =>
      mutex.execute(async () => {
        order.push(`${name} start`);
        await new Promise((r) => setTimeout(r, 1));
        order.push(`${name} end`);
      });
    await Promise.all([task('a'), task('b'), task('c')]);
    expect(order).toEqual(['a start', 'a end', 'b start', 'b end', 'c start', 'c end']);
    expect(mutex.isLocked).toBe(false);
  });

  it('releases after a failing function and passes its error through', async () => {
    const mutex = new PromiseMutex();
    await expect(mutex.execute(() => Promise.reject(new Error('boom')))).rejects.toThrow('boom');
    expect(mutex.isLocked).toBe(false);
  });

  it('yieldIfContended keeps the lock without waiters and lets one waiter finish first', async () => {
    const mutex = new PromiseMutex();
    const order: string[] = [];
    await mutex.acquire();
    await mutex.yieldIfContended();
    expect(mutex.isLocked).toBe(true);
    const waiter = mutex.execute(async () => {
      order.push('waiter');
    });
    order.push('holder before yield');
    await mutex.yieldIfContended();
    order.push('holder after yield');
    mutex.release();
    await waiter;
    expect(order).toEqual(['holder before yield', 'waiter', 'holder after yield']);
  });
});

describe('disconnect errors', () => {
  it('are of the kind device-gone, and so is a copy that kept its kind', () => {
    const gone = new DeviceDisconnectedError('x');
    expect(errorKind(gone)).toBe('device-gone');
    expect(String(gone)).toBe('DeviceDisconnectedError: x');
    expect(errorKind({ ...gone, message: 'copied' })).toBe('device-gone');
    expect(errorKind(new Error('x'))).toBe('failed');
  });

  it.each([
    // A vanished port refuses a send by the error's name, whatever its text says.
    [new DOMException('MIDIOutput is disconnected', 'InvalidStateError'), true],
    [new DOMException('The port is not open', 'InvalidStateError'), true],
    // The words alone decide nothing.
    [new Error('MIDIOutput is disconnected'), false],
    [new Error('Port not open'), false],
    [new DOMException('buffer overflow', 'QuotaExceededError'), false],
  ])('classifies a send failure %s', (thrown, lost) => {
    const error = classifySendError(thrown);
    expect(errorKind(error)).toBe(lost ? 'device-gone' : 'failed');
    expect(error.message).toBe(lost ? `MIDI send failed: ${thrown.message}` : thrown.message);
  });

  it('turns a thrown non-error value into an error with its text', () => {
    expect(classifySendError('weird').message).toBe('weird');
  });
});
