// Small byte helpers shared by the RIFF and AIFF readers and writers.

/** Anything a caller may hand us as file bytes. */
export type ByteSource = ArrayBuffer | ArrayBufferView;

/** A Uint8Array over the same memory (no copy). */
export function toBytes(source: ByteSource): Uint8Array {
  if (source instanceof Uint8Array) return source;
  if (ArrayBuffer.isView(source)) {
    return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  }
  return new Uint8Array(source);
}

/** The bytes' own memory when they fill it, else a copy: for a consumer that takes it over. */
export function ownedArrayBuffer(bytes: Uint8Array): ArrayBuffer {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole && bytes.buffer instanceof ArrayBuffer ? bytes.buffer : bytes.slice().buffer;
}

export function viewOf(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/** Four (or `length`) bytes read as ASCII; bytes past the end read as nothing. */
export function readAscii(bytes: Uint8Array, offset: number, length = 4): string {
  let text = '';
  const end = Math.min(bytes.length, offset + length);
  for (let i = offset; i < end; i++) text += String.fromCharCode(bytes[i]);
  return text;
}

export function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i) & 0xff);
}

/** Round to nearest with halves going up, as every sample conversion here does. */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

export function clamp(value: number, low: number, high: number): number {
  return value < low ? low : value > high ? high : value;
}
