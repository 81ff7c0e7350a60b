// Pad sound references inside a device project tar, read and rewritten in place so that every
// other byte of the archive stays as the device wrote it.
import { isSampleSlot } from '../../device';
import { TarReadError, walkTar } from '../../project-codec';

const PAD_PATH = /^pads\/[a-d]\/p(\d{2})$/;

export interface PadReference {
  path: string;
  group: string;
  pad: number;
  soundId: number;
  /** Byte position of the 16-bit sound id in the tar. */
  offset: number;
}

/**
 * The pads' sound references, read where the tar walk reaches; a tar damaged part way gives
 * the references before the damage (the restore refuses such a tar before it writes one).
 */
export function scanTarPadReferences(tar: Uint8Array): PadReference[] {
  const refs: PadReference[] = [];
  try {
    // The member's name as the tar walk reads it, the one the project decode matches too: a
    // ustar prefix or a leading "./" makes it no pad member of a device project.
    for (const { name: path, typeflag, size, dataStart: data } of walkTar(tar)) {
      const pad = PAD_PATH.exec(path);
      if ((typeflag === '0' || typeflag === '\0') && size >= 26 && pad) {
        const padNumber = Number(pad[1]);
        const soundId = tar[data + 1] | (tar[data + 2] << 8);
        if (padNumber >= 1 && padNumber <= 12 && isSampleSlot(soundId)) {
          refs.push({ path, group: path[5], pad: padNumber, soundId, offset: data + 1 });
        }
      }
    }
  } catch (error) {
    if (!(error instanceof TarReadError)) throw error;
  }
  return refs;
}

export function rewriteTarPadReferences(
  tar: Uint8Array,
  remap: ReadonlyMap<number, number>,
): { tar: Uint8Array; changes: Array<{ path: string; from: number; to: number }> } {
  for (const [slot, target] of remap) {
    if (!isSampleSlot(target)) throw new Error(`Invalid remap target ${target} for slot ${slot}`);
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
