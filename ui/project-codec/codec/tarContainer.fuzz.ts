// Fuzz target for the tar reader: any bytes give entries that lie inside the input, pass their
// header checksum and are followed by an end marker, or a TarReadError; never more entries
// than a project can have.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import {
  extractTar,
  headerChecksumMatches,
  MAX_TAR_ENTRIES,
  TAR_BLOCK,
  TarReadError,
  writeTar,
} from './tarContainer';

export function tarSeeds(): Uint8Array[] {
  const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 13) & 0xff);
  return [
    writeTar([
      { name: 'pads', buffer: new Uint8Array(0), typeflag: '5' },
      { name: 'pads/a/p01', buffer: bytes(27), typeflag: '0' },
      { name: 'settings', buffer: bytes(222), typeflag: '0' },
    ]),
    writeTar([{ name: 'patterns/a01', buffer: bytes(4 + 8 * 3), typeflag: '0' }]),
  ];
}

export const fuzzTarget: FuzzTarget = {
  name: 'project-tar',
  seeds: tarSeeds,
  check(input) {
    let entries;
    try {
      entries = extractTar(input);
    } catch (error) {
      if (error instanceof TarReadError) return;
      throw error;
    }
    if (entries.length > MAX_TAR_ENTRIES) throw new Error('more entries than the bound');
    // Each entry takes a header block of its own, and the end marker one more.
    if ((entries.length + 1) * TAR_BLOCK > input.length)
      throw new Error('more entries than blocks');
    let data = 0;
    for (const entry of entries) {
      data += entry.buffer.length;
      if (!entry.header || !headerChecksumMatches(entry.header)) {
        throw new Error(`${entry.name}: header accepted without a matching checksum`);
      }
    }
    if (data > input.length) throw new Error('entries hold more bytes than the input');
  },
};
