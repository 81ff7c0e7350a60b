// The one CRC-32 every reader of device sounds, archives and stored ZIPs uses.
import { describe, expect, it } from 'vitest';
import { crc32 as emulatorCrc32 } from '../../testing/device-emulator/crc32';
import { crc32, matchesDeviceChecksum } from './crc32';

describe('content digest', () => {
  it('is the standard CRC-32', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
  });

  it('continues over more bytes, and compares with a checksum the device reports', () => {
    const bytes = new TextEncoder().encode('123456789');
    expect(crc32(bytes.subarray(4), crc32(bytes.subarray(0, 4)))).toBe(0xcbf43926);
    expect(matchesDeviceChecksum(bytes, 0xcbf43926)).toBe(true);
    // a checksum read as a signed 32-bit number is the same checksum
    expect(matchesDeviceChecksum(bytes, 0xcbf43926 | 0)).toBe(true);
    expect(
      matchesDeviceChecksum(
        bytes.map((b, i) => (i === 4 ? b ^ 1 : b)),
        0xcbf43926,
      ),
    ).toBe(false);
  });

  it('agrees with the emulated device on every length of a patterned run, whole and continued', () => {
    const bytes = Uint8Array.from({ length: 1031 }, (_, i) => (i * 131 + (i >> 3)) & 0xff);
    for (const length of [1, 2, 3, 7, 8, 255, 256, 1031]) {
      const part = bytes.subarray(0, length);
      const half = length >> 1;
      expect(crc32(part)).toBe(emulatorCrc32(part));
      expect(crc32(part.subarray(half), crc32(part.subarray(0, half)))).toBe(emulatorCrc32(part));
    }
  });
});
