// What every conversion fuzz target checks besides "nothing thrown": the written EP-40
// file keeps notes, key ranges, loops, rate and channels in range, and the readers' work
// stays bounded by the bytes they were given (counted, never timed).
import { zipSync } from 'fflate';
import { isUsableSampleRate } from '../../../audio';
import { listZipEntries } from '../../../core';
import { convertForImport } from '../importConversion';
import { detectPatchFormat, sniffPatchFormat } from '../patchFormats';
import { MAX_SOURCE_REGIONS, readerWork, resetReaderWork } from '../readerWork';
import { isMidiNote } from '../regionRanges';
import { readTngeListChunk } from '../tngeMultisample';
import { parseWavAsset, writeWavAsset } from '../wavAsset';
import { commData } from '../../../audio/testing/aiffBuilder';
import { concatBytes } from '../../../audio/testing/riffBuilder';
import { makeAsset, linearResampler } from './fixtures';

function fail(message: string): never {
  throw new Error(message);
}

/** Bytes a reader may inflate from `bytes`: its ZIP entries' declared sizes, or itself. */
function readableBytes(bytes: Uint8Array): number {
  const listing = listZipEntries(bytes);
  if (!listing.ok) return bytes.length;
  return bytes.length + listing.entries.reduce((sum, entry) => sum + entry.size, 0);
}

/** Checks an EP-40 multisample the conversion wrote, with the conversion's own readers. */
export function checkDeviceFile(file: Uint8Array): void {
  const wav = parseWavAsset(file);
  if (!wav.ok) fail(`written file does not read back: ${wav.errors.join(', ')}`);
  const { asset } = wav.value;
  if (asset.channels.length < 1 || asset.channels.length > 2) {
    fail(`written file has ${asset.channels.length} channels`);
  }
  if (!isUsableSampleRate(asset.sampleRate) || asset.sampleRate > 46875) {
    fail(`written file is at ${asset.sampleRate} Hz`);
  }
  const guard = Math.floor(0.02 * asset.sampleRate + 0.5);
  if (asset.frameCount > 8 * (40 * asset.sampleRate + guard)) {
    fail(`written file holds ${asset.frameCount} frames, more than 8 zones of 40 s`);
  }
  const list = wav.value.extraChunks.find((chunk) => chunk.id === 'LIST');
  const record = list ? readTngeListChunk(list.bytes) : undefined;
  if (!record) fail('written file has no TNGE record');
  if (!isMidiNote(record['sound.rootnote'])) fail(`root note ${record['sound.rootnote']}`);
  const zones = (record.regions ?? []) as Record<string, number>[];
  zones.forEach((zone, index) => {
    const start = zone['sample.start'];
    const end = zone['sample.end'];
    if (!(start >= 0 && start < end && end <= asset.frameCount)) fail(`zone ${index} bounds`);
    const notes = [zone['sample.lokey'], zone['sample.hikey'], zone['sound.rootnote']];
    if (!notes.every(isMidiNote) || notes[0] > notes[1]) fail(`zone ${index} notes ${notes}`);
    const audioStart = start + (index > 0 ? guard : 0);
    const [loopStart, loopEnd] = [zone['sound.loopstart'], zone['sound.loopend']];
    if (!(loopStart === -1 && loopEnd === -1)) {
      if (!(audioStart <= loopStart && loopStart < loopEnd && loopEnd <= end)) {
        fail(`zone ${index} loop ${loopStart}-${loopEnd} outside ${audioStart}-${end}`);
      }
    }
  });
}

/** Detection, recognition and the whole import conversion of one input, then the checks. */
export async function checkImportConversion(bytes: Uint8Array): Promise<void> {
  resetReaderWork();
  detectPatchFormat(bytes);
  sniffPatchFormat(bytes);
  const result = await convertForImport(bytes, linearResampler());
  if (result.kind === 'error' && result.message.length === 0) fail('an error without a text');
  const budget = readableBytes(bytes);
  // Audio is decoded by the reader only, once per sample file. A record is parsed by
  // each recogniser that asks for it (detection and recognition run twice here, and the
  // two OP-1 codecs each read the record) and once by the reader: eight passes at most.
  if (readerWork.samplesDecoded > budget) {
    fail(`decoded ${readerWork.samplesDecoded} samples from ${budget} readable bytes`);
  }
  if (readerWork.jsonCharsParsed > 8 * budget) {
    fail(`parsed ${readerWork.jsonCharsParsed} JSON characters from ${budget} readable bytes`);
  }
  if (readerWork.regionsRead > MAX_SOURCE_REGIONS) {
    fail(`read ${readerWork.regionsRead} regions`);
  }
  if (result.kind === 'converted') checkDeviceFile(result.conversion.bytes);
}

/** A small 16-bit WAV for seeds: `frames` frames of a ramp at `rate`. */
export function seedWav(frames: number, rate: number, channels = 1): Uint8Array {
  return writeWavAsset(
    makeAsset(channels, frames, rate, (c, f) => ((f % 50) - 25) / 50 + c * 0.01),
  );
}

/** A ZIP of stored (uncompressed) entries, so mutations land in the texts themselves. */
export function seedZip(entries: Record<string, string | Uint8Array>): Uint8Array {
  return zipSync(
    Object.fromEntries(
      Object.entries(entries).map(([name, data]) => [
        name,
        typeof data === 'string' ? new TextEncoder().encode(data) : data,
      ]),
    ),
    { level: 0 },
  );
}

function aiffChunk(id: string, body: Uint8Array): Uint8Array {
  const out = new Uint8Array(8 + body.length + (body.length & 1));
  out.set(new TextEncoder().encode(id));
  new DataView(out.buffer).setUint32(4, body.length, false);
  out.set(body, 8);
  return out;
}

/** A small 16-bit AIFF for seeds, with an "op-1" record when one is given. */
export function seedAiff(frames: number, rate: number, record?: unknown): Uint8Array {
  const samples = new Uint8Array(8 + frames * 2);
  for (let f = 0; f < frames; f++) samples[8 + f * 2] = (f * 7) & 0xff;
  const chunks = [
    aiffChunk('COMM', commData({ channels: 1, frames, bitDepth: 16, sampleRate: rate })),
    ...(record === undefined
      ? []
      : [aiffChunk('APPL', new TextEncoder().encode(`op-1op-1${JSON.stringify(record)}\n\0`))]),
    aiffChunk('SSND', samples),
  ];
  const body = concatBytes([new TextEncoder().encode('AIFF'), ...chunks]);
  const head = new Uint8Array(8);
  head.set(new TextEncoder().encode('FORM'));
  new DataView(head.buffer).setUint32(4, body.length, false);
  return concatBytes([head, body]);
}
