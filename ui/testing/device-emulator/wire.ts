// The device side of the wire format, kept apart from the client's code on purpose:
// a test that runs both against each other must not pass merely because they share a bug.

/** Seven data bytes ride behind one byte that holds their top bits, lowest bit first. */
export function encodeSevenBit(data: Uint8Array): Uint8Array {
  const groups = Math.ceil(data.length / 7);
  const out = new Uint8Array(data.length + groups);
  for (let g = 0; g < groups; g++) {
    const base = g * 7;
    const count = Math.min(7, data.length - base);
    let msbs = 0;
    for (let k = 0; k < count; k++) {
      msbs |= (data[base + k] >> 7) << k;
      out[g * 8 + 1 + k] = data[base + k] & 0x7f;
    }
    out[g * 8] = msbs;
  }
  return out;
}

export function decodeSevenBit(packed: Uint8Array): Uint8Array {
  const out: number[] = [];
  let msbs = 0;
  for (let i = 0; i < packed.length; i++) {
    const position = i % 8;
    if (position === 0) msbs = packed[i];
    else out.push(packed[i] | (((msbs >> (position - 1)) & 1) << 7));
  }
  return Uint8Array.from(out);
}

export const MANUFACTURER = [0x00, 0x20, 0x76];

export interface RequestFrame {
  deviceId: number;
  session1: number;
  session2: number;
  counter: number;
  command: number;
  /** The arguments after the command byte, unpacked. */
  args: Uint8Array;
}

/** Reads a request addressed to the maker's id; anything else is not for the file protocol. */
export function readRequestFrame(bytes: Uint8Array): RequestFrame | null {
  if (bytes.length < 10 || bytes[0] !== 0xf0 || bytes[bytes.length - 1] !== 0xf7) return null;
  if (bytes[1] !== MANUFACTURER[0] || bytes[2] !== MANUFACTURER[1] || bytes[3] !== MANUFACTURER[2])
    return null;
  return {
    deviceId: bytes[4],
    session1: bytes[5],
    session2: bytes[6],
    counter: bytes[7],
    command: bytes[8],
    args: decodeSevenBit(bytes.subarray(9, bytes.length - 1)),
  };
}

/** A reply: header echoing the request, first body byte, status, then the packed data. */
export function writeReplyFrame(
  request: RequestFrame,
  status: number,
  data: Uint8Array,
  deviceId = request.deviceId,
): Uint8Array {
  const packed = encodeSevenBit(data);
  const frame = new Uint8Array(11 + packed.length);
  frame.set([
    0xf0,
    ...MANUFACTURER,
    deviceId & 0x7f,
    request.session1,
    (request.session2 ^ 0x40) & 0x7f,
    request.counter,
  ]);
  frame[8] = request.command & 0x7f;
  frame[9] = status & 0x7f;
  frame.set(packed, 10);
  frame[frame.length - 1] = 0xf7;
  return frame;
}

export class ArgReader {
  offset = 0;
  constructor(private readonly bytes: Uint8Array) {}

  get remaining(): number {
    return this.bytes.length - this.offset;
  }

  u8(): number {
    if (this.remaining < 1) throw new RangeError('short request');
    return this.bytes[this.offset++];
  }

  u16(): number {
    return (this.u8() << 8) | this.u8();
  }

  u32(): number {
    return ((this.u16() << 16) >>> 0) + this.u16();
  }

  cString(): string {
    const start = this.offset;
    while (this.offset < this.bytes.length && this.bytes[this.offset] !== 0) this.offset++;
    const text = new TextDecoder().decode(this.bytes.subarray(start, this.offset));
    if (this.offset < this.bytes.length) this.offset++;
    return text;
  }

  rest(): Uint8Array {
    const out = this.bytes.subarray(this.offset);
    this.offset = this.bytes.length;
    return out;
  }
}

export class ReplyWriter {
  private readonly out: number[] = [];

  u8(v: number): this {
    this.out.push(v & 0xff);
    return this;
  }

  u16(v: number): this {
    return this.u8(v >> 8).u8(v);
  }

  u32(v: number): this {
    return this.u8(v >>> 24)
      .u8(v >>> 16)
      .u8(v >>> 8)
      .u8(v);
  }

  text(s: string, terminate = true): this {
    for (const b of new TextEncoder().encode(s)) this.out.push(b);
    if (terminate) this.out.push(0);
    return this;
  }

  raw(bytes: Uint8Array): this {
    for (const b of bytes) this.out.push(b);
    return this;
  }

  get length(): number {
    return this.out.length;
  }

  done(): Uint8Array {
    return Uint8Array.from(this.out);
  }
}

export function concatBytes(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

/** Collects numbered blocks sent in order; an empty block closes the sequence. */
export class BlockSequence {
  private next = 0;
  private readonly parts: Uint8Array[] = [];

  /** 'more' after a data block, 'closed' after the empty one, 'out of order' for a wrong index. */
  accept(index: number, bytes: Uint8Array): 'more' | 'closed' | 'out of order' {
    if (index !== this.next) return 'out of order';
    this.next++;
    if (bytes.length === 0) return 'closed';
    this.parts.push(bytes.slice());
    return 'more';
  }

  bytes(): Uint8Array {
    return concatBytes(this.parts);
  }
}
