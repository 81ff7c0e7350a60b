// Hands stems to the batch processor through its intake hand-off: one stem from its row, or
// the ticked stems (and the saved instrumental) from the selection bar.
import { batchIntake, safeFileBaseName, type BatchIntake } from '../core';
import type { StemsResult } from './types';

/** The batch processor's intake; stems carry no device origin. */
export type BatchReceiver = BatchIntake;

/** The offered batch intake, or undefined in a build without one (no control is shown). */
export const batchReceiver = (): BatchReceiver | undefined => batchIntake.offered() ?? undefined;

/** The file name of a stem handed to another tool or saved: "<name>.wav", made safe. */
export const stemFileName = (name: string) => `${safeFileBaseName(name, 'stem')}.wav`;

/** A stem as the batch processor takes it: "<name>.wav", the bytes unchanged. */
export const stemWavFile = (name: string, bytes: Uint8Array): File =>
  new File([bytes as BlobPart], stemFileName(name), { type: 'audio/wav' });

export interface SelectionSendDeps {
  readStem(key: string): Promise<Uint8Array>;
  readEntry(packId: string, entryId: string): Promise<{ audioData: Uint8Array } | null>;
  receiver: BatchReceiver;
}

/**
 * Sends the ticked stems in result order, then the instrumental when it is ticked, each file
 * handed over on its own. Everything is read before anything is handed over, so a stem that
 * cannot be read leaves the queue untouched instead of half-filled behind an error. Answers how
 * many files were sent.
 */
export async function sendSelectionToBatch(
  result: StemsResult,
  selected: ReadonlySet<string>,
  instrumentalSelected: boolean,
  deps: SelectionSendDeps,
): Promise<number> {
  const files: File[] = [];
  for (const stem of result.stems) {
    if (selected.has(stem.key)) files.push(stemWavFile(stem.name, await deps.readStem(stem.key)));
  }
  if (instrumentalSelected && result.packId && result.instrumentalEntryId) {
    const entry = await deps.readEntry(result.packId, result.instrumentalEntryId);
    if (!entry) throw new Error('The instrumental is no longer in your library.');
    files.push(stemWavFile(`${result.sourceName} (Instrumental)`, entry.audioData));
  }
  for (const file of files) deps.receiver([file], []);
  return files.length;
}

/** Sends one stem, read first so a failed read hands nothing over. */
export async function sendStemToBatch(
  name: string,
  read: () => Promise<Uint8Array>,
  receiver: BatchReceiver,
): Promise<void> {
  receiver([stemWavFile(name, await read())], []);
}
