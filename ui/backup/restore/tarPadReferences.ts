// Pad sound references inside a device project tar, read and rewritten in place so that every
// other byte of the archive stays as the device wrote it.
const BLOCK = 512;
const PAD_PATH = /^pads\/[a-d]\/p(\d{2})$/;

export interface PadReference {
  path: string;
  group: string;
  pad: number;
  soundId: number;
  /** Byte position of the 16-bit sound id in the tar. */
  offset: number;
}

function field(tar: Uint8Array, offset: number, length: number): string {
  const bytes = tar.subarray(offset, offset + length);
  const end = bytes.indexOf(0);
  return new TextDecoder().decode(end === -1 ? bytes : bytes.subarray(0, end));
}

function octal(text: string): number {
  const trimmed = text.trim();
  return /^[0-7]+$/.test(trimmed) ? parseInt(trimmed, 8) : 0;
}

export function scanTarPadReferences(tar: Uint8Array): PadReference[] {
  const refs: PadReference[] = [];
  let position = 0;
  while (position + BLOCK <= tar.length) {
    const name = field(tar, position, 100);
    if (name === '') break;
    const ustar = field(tar, position + 257, 6).startsWith('ustar');
    const prefix = ustar ? field(tar, position + 345, 155) : '';
    const path = (prefix ? `${prefix}/${name}` : name).replace(/^\.\//, '').replace(/^\/+/, '');
    const size = octal(field(tar, position + 124, 12));
    const type = tar[position + 156];
    const data = position + BLOCK;
    const pad = PAD_PATH.exec(path);
    if ((type === 0x30 || type === 0) && size >= 26 && data + size <= tar.length && pad) {
      const padNumber = Number(pad[1]);
      const soundId = tar[data + 1] | (tar[data + 2] << 8);
      if (padNumber >= 1 && padNumber <= 12 && soundId >= 1 && soundId <= 999) {
        refs.push({ path, group: path[5], pad: padNumber, soundId, offset: data + 1 });
      }
    }
    position = data + Math.ceil(size / BLOCK) * BLOCK;
  }
  return refs;
}

export function rewriteTarPadReferences(
  tar: Uint8Array,
  remap: ReadonlyMap<number, number>,
): { tar: Uint8Array; changes: Array<{ path: string; from: number; to: number }> } {
  for (const [slot, target] of remap) {
    if (!Number.isInteger(target) || target < 1 || target > 999)
      throw new Error(`Invalid remap target ${target} for slot ${slot}`);
  }
  const copy = tar.slice();
  const changes: Array<{ path: string; from: number; to: number }> = [];
  if (remap.size === 0) return { tar: copy, changes };
  // Judged against the input, so {12->905, 905->12} swaps instead of chaining.
  for (const ref of scanTarPadReferences(tar)) {
    const to = remap.get(ref.soundId);
    if (to === undefined || to === ref.soundId) continue;
    copy[ref.offset] = to & 0xff;
    copy[ref.offset + 1] = to >> 8;
    changes.push({ path: ref.path, from: ref.soundId, to });
  }
  return { tar: copy, changes };
}

export function collectTarSoundIds(tar: Uint8Array): number[] {
  return [...new Set(scanTarPadReferences(tar).map((r) => r.soundId))].sort((a, b) => a - b);
}
