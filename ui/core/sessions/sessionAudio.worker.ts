// Writes session audio off the page: a large record's write waits on the browser's storage,
// and on the page that wait held keystrokes back while a batch of imports was being saved.
import { openDB, type IDBPDatabase } from 'idb';
import { DB_NAME, writeAudioItem } from './audioRecords';
import type { AudioWriteReply, AudioWriteRequest } from './audioWriter';

let db: Promise<IDBPDatabase> | null = null;

// The page opens (and upgrades) the database before it asks for a write; this opens it as it is.
const database = () => {
  db ??= openDB(DB_NAME, undefined, {
    blocking: () => {
      void db?.then((d) => d.close());
      db = null;
    },
  });
  return db;
};

const post = (reply: AudioWriteReply) => (self as unknown as Worker).postMessage(reply);

self.onmessage = async (event: MessageEvent<AudioWriteRequest>) => {
  const { id, key, parts } = event.data;
  try {
    post({ id, written: await writeAudioItem(await database(), key, parts) });
  } catch (error) {
    post({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
