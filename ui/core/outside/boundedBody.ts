// Reading the body of an answer from outside within a byte limit: piece by piece, stopping
// (and cancelling the rest) as soon as the limit is passed, so an answer that never ends or
// lies about its length costs at most the limit and one piece.

/** Where the pieces of a body come from: a page's fetch answer or the host's HTTP answer. */
export interface BodyPieces {
  /** The next piece, or null at the end of the body. */
  next(): Promise<Uint8Array | null>;
  /** Stops the transfer; what was not read is never read. */
  cancel(): Promise<unknown>;
}

/** The pieces of a page's fetch answer (one piece, the whole body, without a stream). */
export function responsePieces(response: Response): BodyPieces {
  const reader = response.body?.getReader();
  if (!reader) {
    let taken = false;
    return {
      next: async () => {
        if (taken) return null;
        taken = true;
        return new Uint8Array(await response.arrayBuffer());
      },
      cancel: async () => undefined,
    };
  }
  return {
    next: async () => {
      const { done, value } = await reader.read();
      return done ? null : value;
    },
    cancel: () => reader.cancel().catch(() => undefined),
  };
}

/** The body was longer than the limit: the transfer was stopped there. */
export class BodyTooLargeError extends Error {
  constructor(readonly limit: number) {
    super(`the answer is longer than ${limit} bytes`);
    this.name = 'BodyTooLargeError';
  }
}

/**
 * The whole body when it holds at most `limit` bytes; a longer one is cancelled at the piece
 * that passes the limit and refused with `BodyTooLargeError`. `onPiece` hears the running
 * total after each piece and may throw to stop the read (the transfer is cancelled then too).
 */
export async function readBodyWithin(
  pieces: BodyPieces,
  limit: number,
  onPiece?: (received: number) => void,
): Promise<Uint8Array> {
  const kept: Uint8Array[] = [];
  let total = 0;
  try {
    for (let piece = await pieces.next(); piece; piece = await pieces.next()) {
      total += piece.length;
      if (total > limit) throw new BodyTooLargeError(limit);
      kept.push(piece);
      onPiece?.(total);
    }
  } catch (error) {
    void pieces.cancel();
    throw error;
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const piece of kept) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}
