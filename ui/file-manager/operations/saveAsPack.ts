// Saves device slots as a local sample pack: the pack is made first, then each slot's sound is
// added as a WAV. A cancel or a failure removes the half-built pack, so no partial pack stays
// behind unannounced.
import { sessionLog, errorText } from '../../core';
import { extractWavPcm, parseWavFile, encodePcm16 } from '../../audio';
import {
  addSamplePack,
  appendSampleToPack,
  cleanupPartialPack,
  deleteSamplePack,
  OperationCancelledError,
  throwIfCancelled,
  type CancelToken,
  type PackNotice,
} from '../../library';
import { createWavFile } from '../transfer/soundFiles';
import { decodeRawPcm } from './optimise';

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

const INTEGER_FORMATS: Record<number, string> = { 8: 'u8', 16: 's16', 24: 's24', 32: 's32' };

/**
 * A pack holds 16-bit WAVs: a slot's WAV in another integer depth is re-encoded (rounded, not
 * dithered), a 16-bit one is kept byte for byte. A sound that cannot be read this way is
 * refused with its slot named rather than stored under a wrong depth.
 */
export function packWav16(
  wav: Uint8Array,
  slot: number,
): { wav: Uint8Array; sampleRate: number; channels: number } {
  const header = parseWavFile(wav);
  const format = header ? INTEGER_FORMATS[header.bitsPerSample] : undefined;
  const pcm = header && format ? extractWavPcm(wav, header) : null;
  if (!header || !format || !pcm)
    throw new Error(`Slot ${slot}: its sound is in a format a pack cannot hold.`);
  const { sampleRate, channels } = header;
  if (header.bitsPerSample === 16) return { wav, sampleRate, channels };
  const buffer = decodeRawPcm({ data: pcm, channels, sampleRate, format });
  const data = buffer ? encodePcm16(buffer) : new Uint8Array();
  return {
    wav: createWavFile(data, { format: 's16', samplerate: sampleRate, channels }),
    sampleRate,
    channels,
  };
}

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
      const sound = packWav16(wav, slot);
      await appendSampleToPack(pack.id, {
        id: crypto.randomUUID(),
        name,
        audioData: sound.wav,
        sampleRate: sound.sampleRate || 44100,
        bitDepth: 16,
        channels: sound.channels || 1,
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
    const text = errorText(error);
    sessionLog('error', `[FileManager] Save as pack failed: ${text}`);
    await cleanup('failed');
    throw error;
  }
}
