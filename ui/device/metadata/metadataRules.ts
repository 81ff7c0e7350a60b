import type { SampleMetadata } from './sampleMetadata';
import { truncateName } from './sampleMetadata';

/** Keys the device computes itself and refuses on a write. */
export const READ_ONLY_METADATA_KEYS = ['crc', 'type', 'sound.loopstart', 'sound.loopend'] as const;

/**
 * What a rewritten sound takes along: every key the device reported for it, except the ones
 * the device computes itself. Moves, swaps, duplicates, restores, renames, optimising and the
 * editor's write-back all carry a sound's settings by this one rule.
 */
export function writableMetadata(
  metadata: SampleMetadata | null | undefined,
): SampleMetadata | null {
  if (!metadata) return null;
  const copy: SampleMetadata = { ...metadata };
  for (const key of READ_ONLY_METADATA_KEYS) delete copy[key];
  return copy;
}

/** Whether a record carries loop points, which the device computes and never takes from a write. */
export function hasLoopPoints(metadata: SampleMetadata | null | undefined): boolean {
  const start = metadata?.['sound.loopstart'];
  const end = metadata?.['sound.loopend'];
  return typeof start === 'number' && typeof end === 'number' && start >= 0 && end > start;
}

/**
 * What a finished write says when the sounds it wrote lost their loop points. Every write that
 * sends a sound's bytes again says it in these words: a restore, a move, a swap, a duplicate, a
 * restore from the recycle bin, the editor's write-back.
 */
export function loopPointsLostText(count: number): string {
  return `${count} ${count === 1 ? 'sound' : 'sounds'} lost ${count === 1 ? 'its' : 'their'} loop points: the device does not take them back`;
}

/** `loopPointsLostText` as a sentence to add to a notice (with its leading space); none lost: "". */
export function loopPointsLostNote(count: number): string {
  return count > 0 ? ` ${loopPointsLostText(count)}.` : '';
}

/** How many of these records carry loop points. */
export function countLoopPoints(records: ReadonlyArray<SampleMetadata | null | undefined>): number {
  return records.filter(hasLoopPoints).length;
}

/** A record that carries key zones: a multisample. */
export function isMultisampleRecord(metadata: SampleMetadata | null | undefined): boolean {
  if (!metadata) return false;
  const regions = metadata.regions;
  return (Array.isArray(regions) && regions.length > 0) || metadata['sample.mode'] === 'multi';
}

const PLAYMODES = ['oneshot', 'key', 'legato'];
const TIME_MODES = ['off', 'bpm', 'bar'];

function isValidBpm(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** Applies the write rules to the record in place: read-only keys out, tempo and name made acceptable. */
export function applyMetadataWriteRules(fileId: number, metadata: SampleMetadata): SampleMetadata {
  for (const key of READ_ONLY_METADATA_KEYS) delete metadata[key];
  if ('sound.bpm' in metadata && !isValidBpm(metadata['sound.bpm'])) {
    console.warn(
      `[sendMetadata] Dropping invalid sound.bpm ${String(metadata['sound.bpm'])} from metadata for file ${fileId}`,
    );
    delete metadata['sound.bpm'];
  }
  if (metadata['time.mode'] === 'bpm' && !isValidBpm(metadata['sound.bpm'])) {
    console.warn(
      `[sendMetadata] Forcing time.mode='off' on file ${fileId} because sound.bpm is missing or invalid`,
    );
    metadata['time.mode'] = 'off';
  }
  if (typeof metadata.name === 'string') metadata.name = truncateName(metadata.name);
  return metadata;
}

/** Warns about writes the device is known to ignore or refuse; never blocks the write. */
export function checkMetadataInvariants(metadata: SampleMetadata): boolean {
  let ok = true;
  const warn = (text: string) => {
    console.warn(text);
    ok = false;
  };
  if ('sound.playmode' in metadata) {
    if (!('envelope.release' in metadata)) {
      warn(
        '[metadataInvariants] sound.playmode written without envelope.release - the device will silently ignore the playmode change.  Pair them in the same METADATA_SET write (oneshot=255, key=15, legato=keep previous).',
      );
    }
    const mode = metadata['sound.playmode'];
    if (typeof mode !== 'string' || !PLAYMODES.includes(mode)) {
      warn(
        `[metadataInvariants] sound.playmode must be one of ${PLAYMODES.join(', ')} (got ${JSON.stringify(mode)})`,
      );
    }
  }
  if ('time.mode' in metadata) {
    const mode = metadata['time.mode'];
    if (typeof mode !== 'string' || !TIME_MODES.includes(mode)) {
      warn(
        `[metadataInvariants] time.mode must be one of ${TIME_MODES.join(', ')} (got ${JSON.stringify(mode)})`,
      );
    }
  }
  return ok;
}

/**
 * A multisample, a record with regions, or one whose simple-form frame would not fit
 * the device's chunk size goes in pages. The frame is what counts, not the text: 7-bit
 * packing and framing add about one byte in seven.
 */
export function needsPagedMetadataWrite(
  metadata: SampleMetadata,
  simpleFrameLength: number,
  chunkSize: number,
): boolean {
  return (
    metadata['sample.mode'] === 'multi' ||
    Array.isArray(metadata.regions) ||
    simpleFrameLength > chunkSize
  );
}
