// Bytes of a file that arrive in pieces (fetched from the host's byte answer as they come) into
// one buffer of the file's size, so a reader can start on the first pieces while the rest is
// still on its way, and every byte is written once. A reader that wants a run of bytes in a
// buffer of its own asks for it (`copyRange`): a source that decodes may write it there
// straight, with no pass through the whole buffer.

export interface ArrivingBytes {
  /** The file's length in bytes. */
  readonly size: number;
  /**
   * The whole buffer once its first `n` bytes are in (they never change afterwards). Rejects
   * when the bytes cannot arrive in order; `whole` then still answers.
   */
  upTo(n: number): Promise<Uint8Array>;
  /** Every byte, or the reading's error. */
  readonly whole: Promise<Uint8Array>;
  /**
   * Writes bytes [from, to) into `into` from `at` once they are in. Rejects when they cannot
   * arrive in order (as `upTo`); `whole` then still answers.
   */
  copyRange(from: number, to: number, into: Uint8Array, at: number): Promise<void>;
}

/** `copyRange` of a source that only fills its whole buffer. */
const copyOnceIn =
  (upTo: ArrivingBytes['upTo']): ArrivingBytes['copyRange'] =>
  async (from, to, into, at) => {
    const bytes = await upTo(to);
    into.set(bytes.subarray(from, to), at);
  };

interface Waiter {
  n: number;
  resolve(bytes: Uint8Array): void;
  reject(error: unknown): void;
}

/** The receiving end: `arrived` after each piece, `settle` with the whole (or its error). */
export interface ArrivingWriter {
  readonly bytes: Uint8Array;
  readonly arriving: ArrivingBytes;
  arrived(upTo: number): void;
  /** `whole` answers with `outcome`; once it settles, pieces that never came are refused. */
  settle(outcome: Promise<Uint8Array>): void;
}

/** A buffer of `size` bytes (or `into`, already sized) that fills from its start. */
export function arrivingBuffer(size: number, into?: Uint8Array): ArrivingWriter {
  const bytes = into ?? new Uint8Array(size);
  let filled = 0;
  let refused: unknown = null;
  let waiters: Waiter[] = [];
  let settleWhole: (outcome: Promise<Uint8Array>) => void = () => undefined;
  const whole = new Promise<Uint8Array>((resolve) => (settleWhole = resolve));
  // Nobody may ask for the whole; its failure is still the answer of those who do.
  whole.catch(() => undefined);
  const upTo = (n: number) => {
    if (filled >= Math.min(n, size)) return Promise.resolve(bytes);
    if (refused) return Promise.reject(refused);
    return new Promise<Uint8Array>((resolve, reject) => waiters.push({ n, resolve, reject }));
  };
  const arriving: ArrivingBytes = { size, whole, upTo, copyRange: copyOnceIn(upTo) };
  return {
    bytes,
    arriving,
    arrived(upTo) {
      filled = Math.max(filled, Math.min(upTo, size));
      const still: Waiter[] = [];
      for (const w of waiters) {
        if (filled >= Math.min(w.n, size)) w.resolve(bytes);
        else still.push(w);
      }
      waiters = still;
    },
    settle(outcome) {
      settleWhole(outcome);
      const refuseRest = () => {
        if (filled >= size) return;
        refused = new Error('the bytes did not arrive in order');
        for (const w of waiters) w.reject(refused);
        waiters = [];
      };
      outcome.then(refuseRest, refuseRest);
    },
  };
}

/** Bytes already whole. */
export function arrivedBytes(bytes: Uint8Array): ArrivingBytes {
  const whole = Promise.resolve(bytes);
  const upTo = () => whole;
  return { size: bytes.length, whole, upTo, copyRange: copyOnceIn(upTo) };
}
