// Long Base64 texts from the bridge decoded by a worker, so the page's thread only copies the
// decoded bytes out as a reader asks for them; the page decodes in turns itself where no worker
// can start, and takes over where a worker stops answering. Same bytes either way.
import { type ArrivingBytes } from './arrivingBytes';
import { atobBytes, base64ToArrivingBytes, decodeQuads, paddedOutput } from './base64';
import type { Base64Reply, Base64Request } from './base64Chunks';
import { nextTask } from './nextTask';
import { pageWorker, type WorkerFactory } from './pageWorker';

/** Characters per chunk: 384 KiB of bytes, a millisecond or two of the worker's work. */
const CHUNK_CHARS = 512 * 1024;
/**
 * Chunks of text per message: copying a song's whole text into one message held the page for
 * some 35 ms in one task; in parts, each copy is a few ms and the worker starts on the first.
 */
const PART_CHUNKS = 8;
/** Texts under this many chunks are decoded on the page: the round trip would cost more. */
const MIN_WORKER_CHUNKS = 4;

let nextId = 0;
/** Each text under way: its replies, and what to do when the worker is gone. */
const listeners = new Map<number, { reply(r: Base64Reply): void; gone(): void }>();

const decoder = pageWorker<Base64Reply>(
  () => new Worker(new URL('./base64.worker.ts', import.meta.url), { type: 'module' }),
  'Base64 worker',
  {
    reply: (reply) => listeners.get(reply.id)?.reply(reply),
    gone() {
      const gone = [...listeners.values()];
      listeners.clear();
      for (const l of gone) l.gone();
    },
  },
);

/** Pages built without Vite (or tests) hand in their own worker, or null for the page alone. */
export function setBase64WorkerFactory(make: WorkerFactory | null): void {
  decoder.setFactory(make);
}

interface Waiter {
  n: number;
  resolve(): void;
  reject(error: unknown): void;
}

/**
 * `base64ToArrivingBytes` with the text's body decoded by the worker: the decoded chunks are
 * kept as they come, a `copyRange` copies from them, and the whole buffer is filled only as
 * far as `upTo` or `whole` asks.
 */
export function base64ToArrivingBytesOffPage(
  text: string,
  chunkChars = CHUNK_CHARS,
): ArrivingBytes {
  const out =
    chunkChars % 4 === 0 && text.length - 4 >= MIN_WORKER_CHUNKS * chunkChars
      ? paddedOutput(text)
      : null;
  const target = out ? decoder.get() : null;
  if (!out || !target) return base64ToArrivingBytes(text);
  const id = ++nextId;
  const bodyChars = text.length - 4;
  const bodyBytes = (bodyChars / 4) * 3;
  const chunkBytes = (chunkChars / 4) * 3;
  const chunks: Uint8Array[] = [];
  let arrived = 0; // body bytes in `chunks`
  let filled = 0; // body bytes copied into `out`
  let failure: Error | null = null;
  let waiters: Waiter[] = [];

  const wake = () => {
    const still: Waiter[] = [];
    for (const w of waiters) {
      if (arrived >= Math.min(w.n, bodyBytes)) w.resolve();
      else if (failure) w.reject(failure);
      else still.push(w);
    }
    waiters = still;
  };
  const add = (bytes: Uint8Array) => {
    chunks.push(bytes);
    arrived += bytes.length;
    if (arrived >= bodyBytes) listeners.delete(id);
    wake();
  };
  const refuse = () => {
    listeners.delete(id);
    failure = new Error('the bytes did not arrive in order');
    wake();
  };
  // The rest of the body on the page, a chunk a turn, from where the worker stopped.
  const decodeRestOnPage = async () => {
    while (arrived < bodyBytes) {
      await nextTask();
      const from = (arrived / 3) * 4;
      const to = Math.min(bodyChars, from + chunkChars);
      const bytes = new Uint8Array(((to - from) / 4) * 3);
      if (!decodeQuads(text, from, to, bytes, 0)) return refuse();
      add(bytes);
    }
  };
  listeners.set(id, {
    reply(r) {
      if ('bytes' in r) add(r.bytes);
      else if ('outside' in r) refuse();
    },
    gone: () => void decodeRestOnPage(),
  });
  // Each part in a task of its own, the first too: the asker's task may be long already.
  const sendParts = async () => {
    const partChars = PART_CHUNKS * chunkChars;
    for (let from = 0; from < bodyChars && listeners.has(id); from += partChars) {
      await nextTask();
      if (!listeners.has(id)) return;
      const request: Base64Request = {
        id,
        text: text.substring(from, Math.min(bodyChars, from + partChars)),
        at: (from / 4) * 3,
        chunkChars,
      };
      target.postMessage(request);
    }
  };
  void sendParts();

  const arrivedUpTo = (n: number) =>
    arrived >= Math.min(n, bodyBytes)
      ? Promise.resolve()
      : failure
        ? Promise.reject(failure)
        : new Promise<void>((resolve, reject) => waiters.push({ n, resolve, reject }));
  /** Body bytes [from, to) from the chunks into `into` from `at`. */
  const copyChunks = (from: number, to: number, into: Uint8Array, at: number) => {
    for (let k = Math.floor(from / chunkBytes); k * chunkBytes < to; k++) {
      const start = k * chunkBytes;
      const lo = Math.max(from, start) - start;
      const hi = Math.min(to, start + chunks[k].length) - start;
      into.set(chunks[k].subarray(lo, hi), at + start + lo - from);
    }
  };
  const fill = (n: number) => {
    const end = Math.min(n, bodyBytes);
    if (end > filled) copyChunks(filled, end, out, filled);
    filled = Math.max(filled, end);
  };
  const upTo = async (n: number) => {
    await arrivedUpTo(n);
    fill(n);
    return out;
  };
  // A character outside the alphabet: the platform's decoder gives the answer (or its error).
  let whole: Promise<Uint8Array> | null = null;
  const wholeBytes = () => (whole ??= upTo(out.length).catch(() => atobBytes(text)));
  return {
    size: out.length,
    get whole() {
      return wholeBytes();
    },
    upTo,
    async copyRange(from, to, into, at) {
      const straight = Math.min(to, bodyBytes);
      await arrivedUpTo(straight);
      if (from < straight) copyChunks(from, straight, into, at);
      // The last quad's bytes were put in place with the output.
      if (to > bodyBytes)
        into.set(out.subarray(Math.max(from, bodyBytes), to), at + Math.max(0, bodyBytes - from));
    },
  };
}
