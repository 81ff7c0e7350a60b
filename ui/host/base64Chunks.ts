// The worker's half of decoding the bridge's Base64 off the page: a text's whole quads decoded
// in chunks, each chunk's bytes handed back (by transfer) as soon as it is done, so the page
// can start on the first bytes while the rest is still being decoded.
import { bytesToBase64, decodeQuads } from './base64';

export interface Base64Request {
  id: number;
  /** Whole quads only (the padded last quad stays with the page). */
  text: string;
  /** The byte of the file that the text's first quad decodes to. */
  at: number;
  chunkChars: number;
}

/** Asks a worker started ahead of a read to have its decoder compiled before the text comes. */
export interface Base64WarmUp {
  warmUp: true;
}

/** A chunk's bytes from byte `at`; `done` after the last; `outside` for a character not in the alphabet. */
export type Base64Reply =
  | { id: number; at: number; bytes: Uint8Array }
  | { id: number; done: true }
  | { id: number; outside: true };

/** Decodes `request` chunk by chunk through `post` (whose second argument is what to transfer). */
export function decodeInChunks(
  request: Base64Request,
  post: (reply: Base64Reply, transfer: Transferable[]) => void,
): void {
  const { id, text, at, chunkChars } = request;
  for (let from = 0; from < text.length; from += chunkChars) {
    const to = Math.min(text.length, from + chunkChars);
    const bytes = new Uint8Array(((to - from) / 4) * 3);
    if (!decodeQuads(text, from, to, bytes, 0)) {
      post({ id, outside: true }, []);
      return;
    }
    post({ id, at: at + (from / 4) * 3, bytes }, [bytes.buffer]);
  }
  post({ id, done: true }, []);
}

/** Characters decoded to warm the decoder: a few passes of its loop, a millisecond or two once compiled. */
const WARM_CHARS = 64 * 1024;
const WARM_PASSES = 16;

/**
 * Runs the chunk decoder over a small text of every character until the engine has compiled
 * it: a fresh worker's first part of a song otherwise takes some three times as long as the
 * next ones. Nothing is posted.
 */
export function warmDecoder(): void {
  const bytes = Uint8Array.from({ length: (WARM_CHARS / 4) * 3 }, (_, i) => (i * 29) & 255);
  const text = bytesToBase64(bytes);
  for (let pass = 0; pass < WARM_PASSES; pass++)
    decodeQuads(text, 0, text.length - (text.length % 4), bytes, 0);
}
