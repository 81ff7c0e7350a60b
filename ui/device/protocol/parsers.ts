import { readNulString } from '../sysex/pack7Bit';
import { readU16, readU32, utf8Decode } from './bytes';
import { FALLBACK_CHUNK_SIZE, GET_DATA_OK_STATUSES } from './commands';
import { classifyDeviceError, DevicePutInitError, formatDeviceError } from './deviceErrors';

export interface GreetingInfo {
  product?: string;
  mode?: string;
  sku?: string;
  os_version?: string;
  sw_version?: string;
  bl_version?: string;
  serial?: string;
}

const GREETING_KEYS: ReadonlyArray<keyof GreetingInfo> = [
  'product',
  'mode',
  'sku',
  'os_version',
  'sw_version',
  'bl_version',
  'serial',
];

export interface DeviceFileEntry {
  nodeId: number;
  flags: number;
  size: number;
  name: string;
  isDirectory: boolean;
}

export const DIRECTORY_FLAG = 0x02;

export interface FileGetInitInfo {
  status: number;
  flags: number;
  nodeId: number;
  size: number;
  filename: string;
}

export interface FileGetDataPage {
  page: number;
  data: Uint8Array;
}

export interface GroupDumpPad {
  padIndex: number;
  soundId: number;
  raw: Uint8Array;
}

export interface GroupDump {
  status: number;
  groupFid: number;
  pads: GroupDumpPad[];
}

export function parseGreetingResponse(reply: Uint8Array): GreetingInfo {
  const info: GreetingInfo = {};
  if (reply.length < 3) {
    console.warn('[parseGreetingResponse] Response too short');
    return info;
  }
  const { text } = readNulString(reply, 2);
  for (const rawPiece of text.split(';')) {
    const piece = rawPiece.trim();
    const colon = piece.indexOf(':');
    if (piece === '' || colon < 0) continue;
    const key = piece.slice(0, colon).trim() as keyof GreetingInfo;
    if (GREETING_KEYS.includes(key)) info[key] = piece.slice(colon + 1).trim();
  }
  return info;
}

/** Chunk sizes a device may plausibly grant; anything else is a misread reply. */
export const MIN_CHUNK_SIZE = 64;
export const MAX_CHUNK_SIZE = 64 * 1024;

/**
 * The chunk size a session start granted. Only a successful reply carries one: the
 * bytes after a refusal's status are its text, not a size.
 */
export function parseFileInitResponse(reply: Uint8Array): number {
  const fallback = (why: string) => {
    console.warn(`[parseFileInitResponse] ${why}, using default chunk size ${FALLBACK_CHUNK_SIZE}`);
    return FALLBACK_CHUNK_SIZE;
  };
  if (reply.length >= 2 && reply[1] !== 0) {
    const info = classifyDeviceError(reply);
    return fallback(`Session start refused (${info ? formatDeviceError(info) : reply[1]})`);
  }
  if (reply.length < 7) return fallback('Response too short');
  const size = readU32(reply, 3);
  if (size < MIN_CHUNK_SIZE || size > MAX_CHUNK_SIZE)
    return fallback(`Chunk size ${size} out of range`);
  return size;
}

const ENTRY_FIXED_BYTES = 7;

export function parseFileListResponse(reply: Uint8Array): DeviceFileEntry[] {
  const entries: DeviceFileEntry[] = [];
  let offset = 4;
  while (reply.length - offset >= ENTRY_FIXED_BYTES) {
    const nodeId = readU16(reply, offset);
    const flags = reply[offset + 2];
    const size = readU32(reply, offset + 3);
    const { text, bytesRead } = readNulString(reply, offset + ENTRY_FIXED_BYTES);
    entries.push({ nodeId, flags, size, name: text, isDirectory: (flags & DIRECTORY_FLAG) !== 0 });
    offset += ENTRY_FIXED_BYTES + bytesRead;
  }
  return entries;
}

/** The assigned file id; null for a reply too short to read; throws when the device refused. */
export function parseFilePutInitResponse(reply: Uint8Array): number | null {
  if (reply.length >= 2 && reply[1] !== 0) {
    const text = utf8Decode(reply.subarray(2)).replace(/\0+$/, '');
    console.error(`[parseFilePutInitResponse] Device refused upload: ${text}`);
    console.error(`[parseFilePutInitResponse] Status: ${reply[1]}`);
    throw new DevicePutInitError(reply[1], text);
  }
  if (reply.length < 4) return null;
  return readU16(reply, 2);
}

export function parseFileGetInitResponse(reply: Uint8Array): FileGetInitInfo | null {
  if (reply.length < 9 || reply[1] !== 0) return null;
  return {
    status: reply[1],
    flags: reply[2],
    nodeId: readU16(reply, 3),
    size: readU32(reply, 5),
    filename: readNulString(reply, 9).text,
  };
}

export function parseFileGetDataResponse(reply: Uint8Array): FileGetDataPage | null {
  if (reply.length < 4 || !GET_DATA_OK_STATUSES.includes(reply[1])) return null;
  return { page: readU16(reply, 2), data: reply.subarray(4) };
}

const PAD_COUNT = 12;
const PAD_BYTES = 12;

export function parseGroupDumpResponse(reply: Uint8Array): GroupDump | null {
  if (reply.length < 4 || reply[1] !== 0 || reply.length < 4 + PAD_COUNT * PAD_BYTES) return null;
  const pads: GroupDumpPad[] = [];
  for (let i = 0; i < PAD_COUNT; i++) {
    const raw = reply.slice(4 + i * PAD_BYTES, 4 + (i + 1) * PAD_BYTES);
    pads.push({ padIndex: i + 1, soundId: readU16(raw, 0), raw });
  }
  return { status: reply[1], groupFid: readU16(reply, 2), pads };
}
