// CRC-32 (IEEE, reflected), the digest the devices report for a sample's PCM and the key the
// decoded-audio store checks its rows against.
let table: Uint32Array | null = null;

function crcTable(): Uint32Array {
  if (table) return table;
  table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let bit = 0; bit < 8; bit++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
}

/** The CRC-32 of `bytes`; pass an earlier result as `previous` to continue over more bytes. */
export function crc32(bytes: Uint8Array, previous = 0): number {
  const t = crcTable();
  let crc = ~previous >>> 0;
  for (let i = 0; i < bytes.length; i++) crc = t[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return ~crc >>> 0;
}

/**
 * Whether `bytes` are the sound a device reported `crc` for: the one comparison every reader of
 * device sounds makes (downloads, the sample store, backup archives), so they all agree.
 */
export function matchesDeviceChecksum(bytes: Uint8Array, crc: number): boolean {
  return crc32(bytes) === crc >>> 0;
}
