// Bytes of a file as a reader that could start on the first of them asks for them: the whole
// buffer once its first bytes are in, or a run of them copied into the reader's own buffer. A
// file read through the host comes whole (`arrivedBytes`), as this web view hands a request's
// bytes over once they are all in.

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

/** Bytes already whole. */
export function arrivedBytes(bytes: Uint8Array): ArrivingBytes {
  const whole = Promise.resolve(bytes);
  const upTo = () => whole;
  return { size: bytes.length, whole, upTo, copyRange: copyOnceIn(upTo) };
}
