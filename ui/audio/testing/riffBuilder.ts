// Builds RIFF/WAVE files chunk by chunk for tests, including malformed ones.

export interface ChunkSpec {
  id: string;
  data: Uint8Array;
  /** Size written in the header; defaults to the data length (lie to build broken files). */
  declaredSize?: number;
  /** Add the pad byte after odd-sized data (default true). */
  pad?: boolean;
}

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

export function concatBytes(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

export function le16(value: number): Uint8Array {
  const out = new Uint8Array(2);
  new DataView(out.buffer).setUint16(0, value, true);
  return out;
}

export function le32(value: number): Uint8Array {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, value >>> 0, true);
  return out;
}

export function chunk(fields: ChunkSpec): Uint8Array {
  const size = fields.declaredSize ?? fields.data.length;
  const pad = fields.pad !== false && fields.data.length % 2 === 1 ? [new Uint8Array(1)] : [];
  return concatBytes([ascii(fields.id), le32(size), fields.data, ...pad]);
}

export function riffWave(chunks: Uint8Array[], formType = 'WAVE'): Uint8Array {
  const body = concatBytes(chunks);
  return concatBytes([ascii('RIFF'), le32(4 + body.length), ascii(formType), body]);
}

export interface FmtSpec {
  format?: number;
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  /** For format 65534: the channel mask and sub-format code (GUID suffix canonical unless given). */
  channelMask?: number;
  subFormat?: number;
  guidSuffix?: number[];
}

export const CANONICAL_SUFFIX = [
  0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71,
];

export function fmtChunk(fields: FmtSpec): Uint8Array {
  const format = fields.format ?? 1;
  const blockAlign = (fields.channels * fields.bitsPerSample) / 8;
  const base = [
    le16(format),
    le16(fields.channels),
    le32(fields.sampleRate),
    le32(fields.sampleRate * blockAlign),
    le16(blockAlign),
    le16(fields.bitsPerSample),
  ];
  if (format !== 65534) return chunk({ id: 'fmt ', data: concatBytes(base) });
  const extension = concatBytes([
    le16(22),
    le16(fields.bitsPerSample),
    le32(fields.channelMask ?? 0),
    le16(fields.subFormat ?? 1),
    Uint8Array.from(fields.guidSuffix ?? CANONICAL_SUFFIX),
  ]);
  return chunk({ id: 'fmt ', data: concatBytes([...base, extension]) });
}

export function dataChunk(samples: Uint8Array, declaredSize?: number): Uint8Array {
  return chunk({ id: 'data', data: samples, declaredSize });
}

/** A complete WAV of the given sample bytes. */
export function wavFile(fmt: FmtSpec, samples: Uint8Array, extra: Uint8Array[] = []): Uint8Array {
  return riffWave([fmtChunk(fmt), ...extra, dataChunk(samples)]);
}

export function smplChunkBytes(unityNote: number, loops: Array<[number, number]> = []): Uint8Array {
  const head = [0, 0, 0, unityNote, 0, 0, 0, loops.length, 0].map(le32);
  const records = loops.map(([start, end]) =>
    concatBytes([le32(0), le32(0), le32(start), le32(end), le32(0), le32(0)]),
  );
  return chunk({ id: 'smpl', data: concatBytes([...head, ...records]) });
}

export function listInfoChunk(subChunks: Uint8Array[], listType = 'INFO'): Uint8Array {
  return chunk({ id: 'LIST', data: concatBytes([ascii(listType), ...subChunks]) });
}

export function textBytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

export function int16Samples(values: number[]): Uint8Array {
  const out = new Uint8Array(values.length * 2);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => view.setInt16(i * 2, v, true));
  return out;
}

export function readInt16Samples(bytes: Uint8Array): number[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return Array.from({ length: Math.floor(bytes.length / 2) }, (_, i) => view.getInt16(i * 2, true));
}
