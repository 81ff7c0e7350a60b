// Saves device slots as a local sample pack: the pack is made first, then each slot's sound is
// added as a WAV. A cancel or a failure removes the half-built pack, so no partial pack stays
// behind unannounced.
import { sessionLog } from '../../core';
import { parseWavFile } from '../../audio';
import {
  addSamplePack,
  appendSampleToPack,
  cleanupPartialPack,
  deleteSamplePack,
  OperationCancelledError,
  throwIfCancelled,
  type CancelToken,
  type PackNotice,
} from '../../packs-network';

export interface SaveAsPackInput {
  slots: readonly number[];
  name: string;
  description: string;
  token: CancelToken;
  /** The slot's display name and its sound as a WAV (stored bytes when they still match). */
  slotWav: (slot: number) => Promise<{ name: string; wav: Uint8Array }>;
  onProgress: (index: number, count: number, label: string) => void;
  notify: (notice: PackNotice) => void;
}

export type SaveAsPackResult =
  | { outcome: 'saved'; packId: string; added: number }
  | { outcome: 'empty' }
  | { outcome: 'cancelled' };

/** "Pack YYYY-MM-DD HH:MM" in local time. */
export function defaultPackName(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `Pack ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`;
}

export async function saveSlotsAsPack(input: SaveAsPackInput): Promise<SaveAsPackResult> {
  const slots = [...input.slots].sort((a, b) => a - b);
  const description = input.description.trim();
  let packId: string | null = null;
  const cleanup = (context: string) =>
    packId
      ? cleanupPartialPack({
          packId,
          packName: input.name,
          logTag: 'FileManager',
          context,
          notify: input.notify,
        })
      : Promise.resolve();
  try {
    const pack = await addSamplePack({
      name: input.name,
      ...(description ? { description } : {}),
      samples: [],
    });
    packId = pack.id;
    let added = 0;
    for (const [i, slot] of slots.entries()) {
      throwIfCancelled(input.token);
      const { name, wav } = await input.slotWav(slot);
      input.onProgress(i + 1, slots.length, `slot ${slot} — ${name}`);
      throwIfCancelled(input.token);
      const header = parseWavFile(wav);
      await appendSampleToPack(pack.id, {
        id: crypto.randomUUID(),
        name,
        audioData: wav,
        sampleRate: header?.sampleRate || 44100,
        bitDepth: header?.bitsPerSample || 16,
        channels: header?.channels || 1,
        sourceLabel: `slot ${slot}`,
      });
      added++;
      throwIfCancelled(input.token);
    }
    if (added === 0) {
      await deleteSamplePack(pack.id);
      return { outcome: 'empty' };
    }
    return { outcome: 'saved', packId: pack.id, added };
  } catch (error) {
    if (error instanceof OperationCancelledError) {
      sessionLog(
        'info',
        `[FileManager] Save as pack cancelled; cleaning up partial pack ${packId ?? '(none)'}`,
      );
      await cleanup('cancelled');
      return { outcome: 'cancelled' };
    }
    const text = error instanceof Error ? error.message : String(error);
    sessionLog('error', `[FileManager] Save as pack failed: ${text}`);
    await cleanup('failed');
    throw error;
  }
}
