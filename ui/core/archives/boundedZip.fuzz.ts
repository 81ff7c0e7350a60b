// Fuzz target for the shared ZIP reader: any bytes are either listed and read member by member
// within their bounds, or refused with a ZipReadError; nothing inflates past what was declared.
import { zipSync } from 'fflate';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { BoundedZip, INFLATE_OVERSHOOT, ZipReadError } from './boundedZip';
import { crc32 } from './crc32';

/** The bound a member is read against here; small, so lying sizes are caught cheaply. */
const MEMBER_BOUND = 4 * 1024 * 1024;

function refusedCleanly(error: unknown): void {
  if (!(error instanceof ZipReadError)) throw error;
}

export const fuzzTarget: FuzzTarget = {
  name: 'bounded-zip',
  seeds() {
    const text = new TextEncoder().encode('a sound, a tar, a manifest '.repeat(40));
    return [
      zipSync({ 'a.txt': text, 'dir/b.bin': new Uint8Array([1, 2, 3]) }),
      zipSync({ 'stored.wav': [text, { level: 0 }], empty: new Uint8Array(0) }),
      zipSync({ 'zeros.bin': new Uint8Array(64 * 1024) }, { level: 9 }),
    ];
  },
  check(input) {
    let zip: BoundedZip;
    try {
      zip = BoundedZip.open(input, { entry: MEMBER_BOUND, total: 4 * MEMBER_BOUND });
    } catch (error) {
      return refusedCleanly(error);
    }
    // A central entry takes at least 46 bytes, so the listing is bounded by the input.
    if (zip.entries.length * 46 > input.length) throw new Error('more entries than bytes allow');
    let allowed = 0;
    for (const entry of zip.files) {
      allowed += Math.min(entry.size, MEMBER_BOUND) + INFLATE_OVERSHOOT;
      try {
        const data = zip.read(entry.name);
        if (data.length !== entry.size)
          throw new Error(`${entry.name}: size differs from declared`);
        if (crc32(data) !== entry.crc32) throw new Error(`${entry.name}: CRC-32 not checked`);
      } catch (error) {
        refusedCleanly(error);
      }
      if (zip.inflatedBytes > allowed) {
        throw new Error(`inflated ${zip.inflatedBytes} bytes, bound ${allowed}`);
      }
    }
  },
};
