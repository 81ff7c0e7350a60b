// Content keys of the editor's audio for the session store (one key per buffer object, so
// audio is written once per edit, as an edit makes a new buffer, and never for a rename) and
// the parts audio is stored as.
import * as z from 'zod';
import type { SerialisedAudioBuffer } from '../../audio';
import { checkRecord, type RecordReading } from '../../core';

const RUN = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
const keys = new WeakMap<object, string>();
let next = 0;

/** The stored key of this buffer (or legacy serialised audio), made on first sight. */
export function audioKeyOf(audio: AudioBuffer | SerialisedAudioBuffer): string {
  let key = keys.get(audio);
  if (!key) {
    key = `audio-${RUN}-${++next}`;
    keys.set(audio, key);
  }
  return key;
}

/** A restored buffer keeps the key it was stored under, so it is not written again. */
export function rememberAudioKey(audio: AudioBuffer, key: string): void {
  keys.set(audio, key);
}

/** Frames per stored piece of a channel: about 1 MB, a write of a few milliseconds. */
const PIECE_FRAMES = 1 << 18;

interface AudioHeader {
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  pieceFrames: number;
}

/** The parts audio is stored as: a header, then each channel in pieces, copied as they are read. */
export function* audioParts(audio: AudioBuffer | SerialisedAudioBuffer): Generator<unknown> {
  const { numberOfChannels, sampleRate, length } = audio;
  const header: AudioHeader = { numberOfChannels, sampleRate, length, pieceFrames: PIECE_FRAMES };
  yield header;
  for (let c = 0; c < numberOfChannels; c++) {
    const data =
      'getChannelData' in audio
        ? audio.getChannelData(c)
        : (audio.channelData[c] ?? new Float32Array(length));
    for (let from = 0; from < length; from += PIECE_FRAMES) {
      const piece = new Float32Array(Math.min(PIECE_FRAMES, length - from));
      piece.set(data.subarray(from, from + piece.length));
      yield piece;
    }
  }
}

const MAX_CHANNELS = 32;
const MAX_FRAMES = 768_000 * 60 * 30;

const storedHeaderSchema = z.object({
  numberOfChannels: z
    .number()
    .int()
    .min(1, 'at least one channel')
    .max(MAX_CHANNELS, `at most ${MAX_CHANNELS} channels`),
  sampleRate: z
    .number()
    .min(3000, 'a rate of 3,000 Hz or more')
    .max(768_000, 'a rate of 768,000 Hz or less'),
  length: z
    .number()
    .int()
    .min(1, 'at least one frame')
    .max(MAX_FRAMES, 'a length the editor holds'),
  pieceFrames: z.number().int().min(1, 'a piece of one frame or more'),
});

/** The stored parts: the header, then each channel's pieces, each exactly as long as written. */
const storedPartsSchema = z.tuple([storedHeaderSchema], z.unknown()).superRefine((parts, ctx) => {
  const [{ numberOfChannels, length, pieceFrames }] = parts;
  const perChannel = Math.ceil(length / pieceFrames);
  const expected = 1 + perChannel * numberOfChannels;
  if (parts.length !== expected) {
    ctx.addIssue({ code: 'custom', path: [], message: `${expected} parts` });
    return;
  }
  for (let index = 1; index < parts.length; index++) {
    const from = ((index - 1) % perChannel) * pieceFrames;
    const want = Math.min(pieceFrames, length - from);
    const piece = parts[index];
    if (!(piece instanceof Float32Array) || piece.length !== want)
      ctx.addIssue({ code: 'custom', path: [index], message: `a piece of ${want} samples` });
  }
});

export type StoredAudioReading = RecordReading<SerialisedAudioBuffer>;

/** Audio rebuilt from its stored parts, or the damage that keeps them from fitting together. */
export function readStoredAudio(parts: readonly unknown[], record: string): StoredAudioReading {
  const reading = checkRecord(storedPartsSchema, parts, record);
  if (!reading.ok) return reading;
  const [header, ...pieces] = reading.value as [
    z.infer<typeof storedHeaderSchema>,
    ...Float32Array[],
  ];
  const { numberOfChannels, sampleRate, length } = header;
  const perChannel = pieces.length / numberOfChannels;
  const channelData: Float32Array[] = [];
  for (let c = 0; c < numberOfChannels; c++) {
    const data = new Float32Array(length);
    let from = 0;
    for (const piece of pieces.slice(c * perChannel, (c + 1) * perChannel)) {
      data.set(piece, from);
      from += piece.length;
    }
    channelData.push(data);
  }
  return { ok: true, value: { numberOfChannels, sampleRate, length, channelData } };
}

/** Audio rebuilt from its stored parts, or null when they are not what `audioParts` wrote. */
export function audioFromParts(parts: readonly unknown[]): SerialisedAudioBuffer | null {
  const reading = readStoredAudio(parts, 'the stored audio');
  return reading.ok ? reading.value : null;
}
