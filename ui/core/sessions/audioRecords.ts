// The session store's audio records: where they live and how one piece of audio is written,
// shared by the page and the worker that writes audio off the page.
import type { IDBPDatabase } from 'idb';

export const DB_NAME = 'tamblewick-sessions';
export const DB_VERSION = 3;
export const STORE = 'sessions';
export const AUDIO_STORE = 'sessionAudio';

/** The key range of every part of one piece of audio. */
export const partsOf = (key: string) => IDBKeyRange.bound([key, 0], [key, Infinity]);

/** Ends a transaction that failed part-way, whether or not the browser already ended it. */
export function abortQuietly(tx: { done: Promise<void>; abort(): void }): void {
  tx.done.catch(() => undefined);
  try {
    tx.abort();
  } catch {
    // already ended by the failed request
  }
}

/**
 * Writes the parts of the audio under `key` in one transaction of its own, so a piece of audio
 * is stored whole or not at all; nothing is written when the key is stored already. Answers
 * whether it wrote.
 */
export async function writeAudioItem(
  db: IDBPDatabase,
  key: string,
  parts: readonly unknown[],
): Promise<boolean> {
  const tx = db.transaction(AUDIO_STORE, 'readwrite');
  try {
    if ((await tx.store.count(partsOf(key))) > 0) {
      await tx.done;
      return false;
    }
    for (let index = 0; index < parts.length; index++)
      await tx.store.put(parts[index], [key, index]);
    await tx.done;
    return true;
  } catch (error) {
    abortQuietly(tx);
    throw error;
  }
}
