import { sessionLog } from '../../core/diagnostics/sessionLog';
import { utf8Decode, utf8Encode } from '../protocol/bytes';
import {
  buildMetadataGetMessage,
  buildMetadataSetMessage,
  buildMetadataSetPagedDataMessage,
  buildMetadataSetPagedInitMessage,
} from '../protocol/builders';
import { packedBlockSize } from '../protocol/commands';
import {
  classifyDeviceError,
  formatDeviceError,
  type DeviceErrorInfo,
} from '../protocol/deviceErrors';
import { SYSEX_FRAME_OVERHEAD } from '../sysex/constants';
import {
  applyMetadataWriteRules,
  checkMetadataInvariants,
  needsPagedMetadataWrite,
} from '../metadata/metadataRules';
import { isJsonObjectComplete, parseMetadataText } from '../metadata/metadataText';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { checkSoundValues, modelValues } from '../models/modelValues';
import type { DeviceLink } from './ConnectedDevice';

const METADATA_LAST_PAGE = 10;
const FOLDER_METADATA_LAST_PAGE = 20;
const METADATA_DATA_OFFSET = 4;

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const p of parts) {
    out.set(p, offset);
    offset += p.length;
  }
  return out;
}

interface MetadataPagingRule {
  lastPage: number;
  /** Stops early once the gathered text is one whole object. */
  stopWhenBalanced: boolean;
}

/**
 * Reads a metadata text page by page, letting waiting operations run between pages.
 * Returns the text and whether the page limit cut the read short.
 */
async function readMetadataPages(link: DeviceLink, fileId: number, rule: MetadataPagingRule) {
  const parts: Uint8Array[] = [];
  for (let page = 0; ; page++) {
    if (page > rule.lastPage) return { text: utf8Decode(concat(parts)), hitLimit: true };
    if (page > 0) await link.operationMutex.yieldIfContended();
    const reply = await link.request(buildMetadataGetMessage(fileId, page));
    // a refusal with the device's words is a failed read, not an empty record (a file the
    // device does not have answers without words: no record)
    const refused = page === 0 ? classifyDeviceError(reply) : null;
    if (refused && refused.rawString !== '')
      throw new Error(`METADATA_GET failed: ${formatDeviceError(refused)}`);
    if (reply.length <= METADATA_DATA_OFFSET) break;
    const data = reply.subarray(METADATA_DATA_OFFSET);
    const zero = data.indexOf(0);
    parts.push(zero >= 0 ? data.subarray(0, zero) : data);
    if (zero >= 0) break;
    if (rule.stopWhenBalanced && isJsonObjectComplete(utf8Decode(concat(parts)))) break;
  }
  return { text: utf8Decode(concat(parts)), hitLimit: false };
}

/** A sound's metadata record, salvaged and marked partial when its JSON is damaged. */
export async function readFileMetadata(
  link: DeviceLink,
  fileId: number,
): Promise<SampleMetadata | null> {
  const { text, hitLimit } = await readMetadataPages(link, fileId, {
    lastPage: METADATA_LAST_PAGE,
    stopWhenBalanced: true,
  });
  if (hitLimit) {
    sessionLog('warn', `[Device] Metadata page limit reached for fileId=${fileId}`);
    console.warn(`Reached page limit (${METADATA_LAST_PAGE}) for metadata, stopping`);
  }
  return parseMetadataText(text, fileId);
}

/** The raw metadata text of a folder (the sounds folder carries the storage figures). */
export async function readFolderMetadataText(link: DeviceLink, folderId: number): Promise<string> {
  const { text } = await readMetadataPages(link, folderId, {
    lastPage: FOLDER_METADATA_LAST_PAGE,
    stopWhenBalanced: false,
  });
  return text;
}

const PAGED_METADATA_OVERHEAD = 20;

/**
 * A refused metadata write, simple or paged, fails with one text. A value the device refuses
 * without saying which is named where the record shows it: a value its model does not take.
 */
function refusedWrite(
  link: DeviceLink,
  fileId: number,
  info: DeviceErrorInfo,
  metadata: SampleMetadata,
): Error {
  const device = link.currentDevice;
  const named = info.rawString.includes('value out of range')
    ? checkSoundValues(metadata, modelValues(device?.product ?? device?.sku)).refused
    : [];
  const formatted = formatDeviceError(
    named.length > 0 ? { ...info, hint: `In this record: ${named.join('; ')}.` } : info,
  );
  sessionLog('error', `[Device] METADATA_SET failed: fileId=${fileId}, ${formatted}`);
  return new Error(`METADATA_SET failed: ${formatted}`);
}

/**
 * Writes a metadata record by the device's rules; the caller holds the operation mutex.
 * Every reply is read: a refusal at any step fails the write, so nothing is reported
 * as stored that the device did not take.
 */
export async function sendMetadata(
  link: DeviceLink,
  fileId: number,
  metadata: SampleMetadata,
): Promise<void> {
  applyMetadataWriteRules(fileId, metadata);
  checkMetadataInvariants(metadata);
  const simple = buildMetadataSetMessage(fileId, metadata);
  if (!needsPagedMetadataWrite(metadata, simple.length + SYSEX_FRAME_OVERHEAD, link.chunkSize)) {
    const info = classifyDeviceError(await link.request(simple));
    if (info) throw refusedWrite(link, fileId, info, metadata);
    return;
  }
  const bytes = utf8Encode(JSON.stringify(metadata));
  const initReply = await link.request(buildMetadataSetPagedInitMessage(fileId, bytes.length));
  const initError = classifyDeviceError(initReply);
  if (initError) {
    console.warn(`[UPLOAD] METADATA_SET_PAGED_INIT ${formatDeviceError(initError)}`);
    throw refusedWrite(link, fileId, initError, metadata);
  }
  const pageBytes = packedBlockSize(link.chunkSize, PAGED_METADATA_OVERHEAD);
  const sendPage = async (page: number, data: Uint8Array) => {
    const info = classifyDeviceError(
      await link.request(buildMetadataSetPagedDataMessage(page, data)),
    );
    if (info) throw refusedWrite(link, fileId, info, metadata);
  };
  let page = 0;
  for (let offset = 0; offset < bytes.length; offset += pageBytes, page++)
    await sendPage(page, bytes.subarray(offset, offset + pageBytes));
  await sendPage(page, new Uint8Array(0));
}
