// The worker's half of decoding the bridge's Base64 off the page: a text's whole quads decoded
// in chunks, each chunk's bytes handed back (by transfer) as soon as it is done, so the page
// can start on the first bytes while the rest is still being decoded.
import { decodeQuads } from './base64';

export interface Base64Request {
  id: number;
  /** Whole quads only (the padded last quad stays with the page). */
  text: string;
  /** The byte of the file that the text's first quad decodes to. */
  at: number;
  chunkChars: number;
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
