const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Encode(text: string): Uint8Array {
  return encoder.encode(text);
}

export function utf8Decode(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}

/** Collects argument bytes in big-endian order. */
export class ByteWriter {
  private readonly parts: number[] = [];
  private blocks: Uint8Array[] = [];
  private length = 0;

  u8(value: number): this {
    this.parts.push(value & 0xff);
    return this;
  }

  u16(value: number): this {
    return this.u8(value >> 8).u8(value);
  }

  u32(value: number): this {
    return this.u8(value >>> 24)
      .u8(value >>> 16)
      .u8(value >>> 8)
      .u8(value);
  }

  bytes(data: Uint8Array): this {
    this.flushParts();
    this.blocks.push(data);
    this.length += data.length;
    return this;
  }

  nulString(text: string): this {
    return this.bytes(utf8Encode(text)).u8(0);
  }

  private flushParts(): void {
    if (this.parts.length === 0) return;
    this.blocks.push(Uint8Array.from(this.parts));
    this.length += this.parts.length;
    this.parts.length = 0;
  }

  toBytes(): Uint8Array {
    this.flushParts();
    const out = new Uint8Array(this.length);
    let offset = 0;
    for (const block of this.blocks) {
      out.set(block, offset);
      offset += block.length;
    }
    return out;
  }
}

export function readU16(bytes: Uint8Array, offset: number): number {
  return (bytes[offset] << 8) | bytes[offset + 1];
}

export function readU32(bytes: Uint8Array, offset: number): number {
  return (
    ((bytes[offset] << 24) |
      (bytes[offset + 1] << 16) |
      (bytes[offset + 2] << 8) |
      bytes[offset + 3]) >>>
    0
  );
}
