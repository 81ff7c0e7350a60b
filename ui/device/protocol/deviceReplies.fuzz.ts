// Fuzz target for what a connected device answers: any reply is read by every reply parser
// and the metadata text reader without throwing (a refused upload aside), with every field in
// its range and no more entries than the bytes can hold. (The runner keeps the parsers'
// warnings about odd replies off the console.)
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { isJsonObjectComplete, parseMetadataText } from '../metadata/metadataText';
import { unpack7Bit } from '../sysex/pack7Bit';
import { utf8Decode, utf8Encode } from './bytes';
import { FALLBACK_CHUNK_SIZE } from './commands';
import { DevicePutInitError } from './deviceErrors';
import {
  MAX_CHUNK_SIZE,
  MIN_CHUNK_SIZE,
  parseFileGetDataResponse,
  parseFileGetInitResponse,
  parseFileInitResponse,
  parseFileListResponse,
  parseFilePutInitResponse,
  parseGreetingResponse,
  parseGroupDumpResponse,
} from './parsers';

function fail(message: string): never {
  throw new Error(message);
}

const isU16 = (n: number) => Number.isInteger(n) && n >= 0 && n <= 0xffff;
const isU32 = (n: number) => Number.isInteger(n) && n >= 0 && n <= 0xffffffff;

/** A listing reply: status bytes, a page, then entries of id, flags, size and a name. */
function listingSeed(): Uint8Array {
  const entries = [
    [2, 0x02, 0, 'sounds'],
    [513, 0x00, 93750, '001.pcm'],
    [514, 0x00, 28000, '002 kick.pcm'],
  ] as const;
  const out: number[] = [0x6a, 0, 0, 0];
  for (const [id, flags, size, name] of entries) {
    out.push(id & 0xff, id >> 8, flags, size & 0xff, (size >> 8) & 0xff, (size >> 16) & 0xff, 0);
    out.push(...utf8Encode(name), 0);
  }
  return Uint8Array.from(out);
}

const withText = (head: number[], text: string) =>
  Uint8Array.from([...head, ...utf8Encode(text), 0]);

export const fuzzTarget: FuzzTarget = {
  name: 'device-replies',
  seeds: () => [
    listingSeed(),
    withText([0x01, 0x00], 'product:EP-133;sku:TE032AS001;os_version:2.0.5;serial:K0012345'),
    Uint8Array.from([0x05, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00]),
    withText([0x05, 0x00, 0x00, 0x01, 0x02, 0xd6, 0x6e, 0x01, 0x00], '001.pcm'),
    withText(
      [0x07, 0x00],
      '{"name":"kick","channels":1,"samplerate":46875,"sound.loopstart":-1,"sound.rootnote":60}',
    ),
    Uint8Array.from([0x0b, 0x00, 0x10, 0x00, ...Array.from({ length: 144 }, (_, i) => i)]),
  ],
  check(input) {
    const greeting = parseGreetingResponse(input);
    for (const value of Object.values(greeting)) {
      if (typeof value !== 'string') fail('greeting value not a text');
    }
    const chunk = parseFileInitResponse(input);
    if (chunk !== FALLBACK_CHUNK_SIZE && !(chunk >= MIN_CHUNK_SIZE && chunk <= MAX_CHUNK_SIZE)) {
      fail(`chunk size ${chunk} granted`);
    }
    const entries = parseFileListResponse(input);
    // an entry takes seven fixed bytes and its name's terminator
    if (entries.length * 8 > input.length)
      fail(`${entries.length} entries from ${input.length} bytes`);
    for (const entry of entries) {
      if (
        !isU16(entry.nodeId) ||
        !isU32(entry.size) ||
        !(entry.flags >= 0 && entry.flags <= 0xff)
      ) {
        fail(`entry ${JSON.stringify(entry)} out of range`);
      }
      if (entry.isDirectory !== ((entry.flags & 0x02) !== 0)) fail('directory flag misread');
    }
    try {
      const id = parseFilePutInitResponse(input);
      if (id !== null && !isU16(id)) fail(`file id ${id}`);
    } catch (error) {
      if (!(error instanceof DevicePutInitError)) throw error;
    }
    const getInit = parseFileGetInitResponse(input);
    if (getInit && !(isU16(getInit.nodeId) && isU32(getInit.size)))
      fail('download start out of range');
    const page = parseFileGetDataResponse(input);
    if (page && (!isU16(page.page) || page.data.length > input.length))
      fail('download page out of range');
    const dump = parseGroupDumpResponse(input);
    if (dump && (dump.pads.length !== 12 || !dump.pads.every((pad) => isU16(pad.soundId)))) {
      fail('group dump out of range');
    }
    const text = utf8Decode(input);
    isJsonObjectComplete(text);
    const metadata = parseMetadataText(text, 1);
    if (metadata !== null && (typeof metadata !== 'object' || Array.isArray(metadata))) {
      fail('metadata not an object');
    }
    if (unpack7Bit(input).length > input.length) fail('unpacking grew the bytes');
  },
};
