// What the connected model takes, checked for every sound a job of the page is about to write,
// once, before its first write: the files of a drop or a pick (what each file says of its
// audio and the record it carries, as the upload will send them), samples handed over by other
// tools and a batch written back. A job with a value the device would refuse is refused whole,
// naming the file and the value; what can be mended without loss (control characters out of a
// name, keys the device does not keep left out) is mended, and the page says so.
import { ownedArrayBuffer, probeAudioFile, replaceTngeRecord, stripSlotPrefix } from '../../audio';
import {
  checkJobValues,
  refusalsText,
  withoutControlCharacters,
  type JobValuesCheck,
  type SampleMetadata,
} from '../../device';
import type { Notice } from './workStatus';

/** A job refused before its first write because of a value the device would refuse. */
export class DeviceValuesRefusal extends Error {
  override name = 'DeviceValuesRefusal';
}

/** What a checked file is sent with instead of what it holds. */
export interface FileMends {
  /** The sound's name, when the file's own has characters no device shows. */
  name?: string;
  /** The record the file carries, less the keys the device does not keep. */
  record?: Record<string, unknown>;
}

export type FilesCheck =
  { ok: true; mends: Map<File, FileMends>; mended: string[] } | { ok: false; refused: string[] };

/** The rate the audio input decodes a file at when the file does not state one. */
const UNSTATED_RATE = 44_100;

/**
 * What the upload will send for a file, read from the file without reading its samples: the
 * record (what the file carries, under the name, channels, rate and format of the upload) and
 * its length. Null for a file that is no audio this program reads: the queue leaves it out at
 * its turn, naming why.
 */
async function fileSound(file: File) {
  const probe = await probeAudioFile(file, file.name);
  if (!probe) return null;
  const carried = probe.record as SampleMetadata | null;
  // the name the queue gives the upload: the file's name without its last extension
  const base = file.name.replace(/\.[^.]*$/, '');
  const record: Record<string, unknown> = {
    ...(carried ?? {}),
    name: stripSlotPrefix(base),
    // a file of more channels is folded to stereo on its way
    channels: Math.min(probe.channels ?? 2, 2),
    samplerate: probe.sampleRate ?? UNSTATED_RATE,
    format: 's16',
  };
  return { base, carried, record, seconds: probe.seconds };
}

/**
 * The files of a drop or a pick, checked against the connected model before the queue sends
 * the first of them: one file at a time, a WAV's first bytes and chunk headers only.
 */
export async function checkDroppedFiles(
  model: string | null | undefined,
  items: ReadonlyArray<{ file: File; targetSlot: number }>,
): Promise<FilesCheck> {
  type Read = { file: File; slot: number } & NonNullable<Awaited<ReturnType<typeof fileSound>>>;
  const read: Read[] = [];
  for (const { file, targetSlot } of items) {
    const sound = await fileSound(file);
    if (sound) read.push({ file, slot: targetSlot, ...sound });
  }
  const check = checkJobValues(
    model,
    read.map(({ file, slot, record, seconds }) => ({
      label: `"${file.name}"`,
      record,
      slot,
      ...(seconds === null ? {} : { durationSec: seconds }),
    })),
  );
  if (!check.ok) return { ok: false, refused: check.refused };
  const mends = new Map<File, FileMends>();
  read.forEach(({ file, base, carried }, i) => {
    const kept = check.records[i] ?? {};
    const mend: FileMends = {};
    if (withoutControlCharacters(base) !== base) mend.name = withoutControlCharacters(base);
    const left = carried ? Object.keys(carried).filter((key) => !(key in kept)) : [];
    if (carried && left.length > 0)
      mend.record = Object.fromEntries(Object.entries(carried).filter(([key]) => key in kept));
    if (mend.name !== undefined || mend.record) mends.set(file, mend);
  });
  return { ok: true, mends, mended: check.mended };
}

/** A file's bytes as the slot is sent them: its record mended when the check mended it. */
export function mendedFileBytes(bytes: ArrayBuffer, mend: FileMends | undefined): ArrayBuffer {
  if (!mend?.record) return bytes;
  return ownedArrayBuffer(replaceTngeRecord(new Uint8Array(bytes), mend.record));
}

/** Why a drop is not sent; `uploaded` files of earlier drops went before it. */
export function refusedFilesText(refused: readonly string[], count: number, uploaded: number) {
  const advice = 'Save those files again in a form the device takes, then drop them again.';
  if (uploaded === 0)
    return `Nothing was written to the device: ${refusalsText(refused)}. ${advice}`;
  return `The ${count === 1 ? 'file' : `${count} files`} dropped last ${count === 1 ? 'was' : 'were'} not sent: ${refusalsText(refused)}. ${uploaded} ${uploaded === 1 ? 'file was' : 'files were'} uploaded before ${count === 1 ? 'it' : 'them'}. ${advice}`;
}

/** A sound a job writes from its samples and record: a handed-over sample, a written-back one. */
export interface PlacedSound {
  /** How the user knows it: the sample's name. */
  name: string;
  slot: number;
  pcm: Uint8Array;
  metadata: SampleMetadata;
}

/**
 * The sounds a placement or a write-back is about to write, checked against the connected
 * model: their records as mended, or a refusal (`DeviceValuesRefusal`) naming each value.
 */
export function checkPlacedSounds(
  model: string | null | undefined,
  sounds: readonly PlacedSound[],
): Extract<JobValuesCheck, { ok: true }> {
  const check = checkJobValues(
    model,
    sounds.map((sound) => ({
      label: `"${sound.name}"`,
      record: sound.metadata,
      bytes: sound.pcm.length,
      slot: sound.slot,
    })),
  );
  if (!check.ok) throw new DeviceValuesRefusal(check.text);
  return check;
}

/** The notice of what was mended for the device on the way, each clause naming its sound. */
export function mendedNotice(mended: readonly string[]): Notice {
  const shown = mended.slice(0, 5).join('; ');
  const more = mended.length > 5 ? `; and ${mended.length - 5} more` : '';
  return {
    color: 'blue',
    title: 'Mended For The Device',
    message: `${shown}${more}. Nothing else was changed.`,
    autoClose: 8000,
  };
}
