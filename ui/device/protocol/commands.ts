export const CMD_GREETING = 1;
export const CMD_FILE = 5;

export const FILE_INIT = 1;
export const FILE_PUT = 2;
export const FILE_GET = 3;
export const FILE_LIST = 4;
export const FILE_PLAYBACK = 5;
export const FILE_DELETE = 6;
export const FILE_METADATA = 7;

export const PUT_INIT = 0;
export const PUT_DATA = 1;
export const GET_INIT = 0;
export const GET_DATA = 1;
export const PLAYBACK_START = 1;
export const PLAYBACK_STOP = 2;
export const METADATA_SET = 1;
export const METADATA_GET = 2;
export const METADATA_SET_PAGED = 4;

export const PUT_FLAG_SAMPLE = 0x01;
export const PUT_FLAG_PROJECT = 0x02;
/** Always set in an upload's opening request. */
export const PUT_FLAG_ALWAYS = 0x04;

/** Data statuses a download page may carry besides 0. */
export const GET_DATA_OK_STATUSES: readonly number[] = [0x00, 0x40, 0x10];

export const DEFAULT_CHUNK_SIZE = 1024;
export const FALLBACK_CHUNK_SIZE = 8192;
export const ROOT_FOLDER_NODE_ID = 0;
export const MAX_SAMPLE_NAME_LENGTH = 16;
export const MAX_UPLOAD_NAME_LENGTH = 54;
export const DEVICE_SAMPLE_RATE = 46_875;
export const PROJECT_SWITCH_FILE_ID = 2000;
export const PROJECT_SWITCH_SESSION2 = 124;

/** Largest raw block that fits a chunk once packed: k − floor(k / 8) with k = chunk size − overhead. */
export function packedBlockSize(chunkSize: number, overhead: number): number {
  const k = chunkSize - overhead;
  return k - Math.floor(k / 8);
}
