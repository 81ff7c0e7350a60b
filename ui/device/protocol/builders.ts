import { pack7Bit, pack7BitInto, packedLength } from '../sysex/pack7Bit';
import { ByteWriter } from './bytes';
import {
  CMD_FILE,
  CMD_GREETING,
  FILE_DELETE,
  FILE_GET,
  FILE_INIT,
  FILE_LIST,
  FILE_METADATA,
  FILE_PLAYBACK,
  FILE_PUT,
  GET_DATA,
  GET_INIT,
  MAX_UPLOAD_NAME_LENGTH,
  METADATA_GET,
  METADATA_SET,
  METADATA_SET_PAGED,
  PLAYBACK_START,
  PLAYBACK_STOP,
  PROJECT_SWITCH_FILE_ID,
  PUT_DATA,
  PUT_FLAG_ALWAYS,
  PUT_FLAG_PROJECT,
  PUT_FLAG_SAMPLE,
  PUT_INIT,
} from './commands';

export interface AudioInfo {
  channels: number;
  samplerate: number;
}

/** A file-system payload: the command byte unpacked, the arguments packed. */
function filePayload(args: Uint8Array): Uint8Array {
  const packed = pack7Bit(args);
  const payload = new Uint8Array(packed.length + 1);
  payload[0] = CMD_FILE;
  payload.set(packed, 1);
  return payload;
}

export function buildGreetingMessage(): Uint8Array {
  return Uint8Array.of(CMD_GREETING);
}

export function buildFileInitMessage(chunkSize: number, flag = 1): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_INIT).u8(flag).u32(chunkSize).toBytes());
}

export function buildFileListMessage(parentNodeId = 0, page = 0): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_LIST).u16(page).u16(parentNodeId).toBytes());
}

export function buildMetadataGetMessage(fileId: number, page: number): Uint8Array {
  return filePayload(
    new ByteWriter().u8(FILE_METADATA).u8(METADATA_GET).u16(fileId).u16(page).toBytes(),
  );
}

export function buildMetadataSetMessage(fileId: number, metadata: object): Uint8Array {
  return filePayload(
    new ByteWriter()
      .u8(FILE_METADATA)
      .u8(METADATA_SET)
      .u16(fileId)
      .nulString(JSON.stringify(metadata))
      .toBytes(),
  );
}

export function buildMetadataSetPagedInitMessage(fileId: number, byteLength: number): Uint8Array {
  return filePayload(
    new ByteWriter()
      .u8(FILE_METADATA)
      .u8(METADATA_SET_PAGED)
      .u8(0)
      .u16(fileId)
      .u32(byteLength)
      .toBytes(),
  );
}

export function buildMetadataSetPagedDataMessage(page: number, bytes: Uint8Array): Uint8Array {
  return filePayload(
    new ByteWriter()
      .u8(FILE_METADATA)
      .u8(METADATA_SET_PAGED)
      .u8(1)
      .u16(page)
      .bytes(bytes)
      .toBytes(),
  );
}

export function buildFilePutInitMessage(
  fileId: number,
  parentNodeId: number,
  size: number,
  name: string,
  audioInfo: AudioInfo | null | undefined,
  isProject: boolean,
): Uint8Array {
  const flags = PUT_FLAG_ALWAYS | (isProject ? PUT_FLAG_PROJECT : PUT_FLAG_SAMPLE);
  const w = new ByteWriter()
    .u8(FILE_PUT)
    .u8(PUT_INIT)
    .u8(flags)
    .u16(fileId)
    .u16(parentNodeId)
    .u32(size);
  w.nulString([...name].slice(0, MAX_UPLOAD_NAME_LENGTH).join(''));
  if (audioInfo)
    w.nulString(JSON.stringify({ channels: audioInfo.channels, samplerate: audioInfo.samplerate }));
  return filePayload(w.toBytes());
}

export function buildFilePutDataMessage(chunkIndex: number, bytes: Uint8Array): Uint8Array {
  return new PutDataWriter().message(chunkIndex, bytes, 0, bytes.length);
}

const PUT_DATA_HEAD = 4;

/**
 * Builds the `PUT_DATA` messages of one upload. The argument bytes of every chunk are
 * gathered in one buffer kept for the whole upload, and packed straight into the message:
 * the message is the only buffer a chunk costs.
 */
export class PutDataWriter {
  private args = new Uint8Array(0);
  /** Argument buffers made so far: one per upload unless a chunk outgrows the first. */
  buffersMade = 0;

  /** `chunkBytes`: the upload's chunk length, so the first buffer fits every chunk. */
  constructor(private readonly chunkBytes = 0) {}

  /** The message for chunk `chunkIndex`: `source` from `start` up to (not including) `end`. */
  message(chunkIndex: number, source: Uint8Array, start: number, end: number): Uint8Array {
    const n = PUT_DATA_HEAD + end - start;
    if (this.args.length < n) {
      this.args = new Uint8Array(Math.max(n, PUT_DATA_HEAD + this.chunkBytes));
      this.buffersMade++;
    }
    const args = this.args;
    args[0] = FILE_PUT;
    args[1] = PUT_DATA;
    args[2] = (chunkIndex >> 8) & 0xff;
    args[3] = chunkIndex & 0xff;
    for (let i = start, o = PUT_DATA_HEAD; i < end; i++, o++) args[o] = source[i];
    const payload = new Uint8Array(1 + packedLength(n));
    payload[0] = CMD_FILE;
    pack7BitInto(args, n, payload, 1);
    return payload;
  }
}

export function buildFileGetInitMessage(fileId: number, offset = 0): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_GET).u8(GET_INIT).u16(fileId).u32(offset).toBytes());
}

export function buildFileGetDataMessage(page: number): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_GET).u8(GET_DATA).u16(page).toBytes());
}

function playbackMessage(action: number, fileId: number): Uint8Array {
  return filePayload(
    new ByteWriter().u8(FILE_PLAYBACK).u8(action).u16(fileId).u32(0).u32(0).toBytes(),
  );
}

export function buildPlaybackStartMessage(fileId: number): Uint8Array {
  return playbackMessage(PLAYBACK_START, fileId);
}

export function buildPlaybackStopMessage(fileId: number): Uint8Array {
  return playbackMessage(PLAYBACK_STOP, fileId);
}

export function buildFileDeleteMessage(fileId: number): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_DELETE).u16(fileId).toBytes());
}

export function buildProjectSwitchMessage(project: number): Uint8Array {
  if (!Number.isInteger(project) || project < 1 || project > 9) {
    throw new Error(`buildProjectSwitchMessage: project must be an integer 1..9 (got ${project})`);
  }
  return buildMetadataSetMessage(PROJECT_SWITCH_FILE_ID, { active: project * 1000 });
}

export function buildGroupDumpMessage(group: number): Uint8Array {
  return filePayload(new ByteWriter().u8(FILE_LIST).u16(0).u16(group).toBytes());
}
