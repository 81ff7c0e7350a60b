// Content keys of the editor's audio for the session store (one key per buffer object, so
// audio is written once per edit, as an edit makes a new buffer, and never for a rename) and
// the parts audio is stored as.
import type { SerialisedAudioBuffer } from '../../audio';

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

/** Audio rebuilt from its stored parts, or null when they are not what `audioParts` wrote. */
export function audioFromParts(parts: readonly unknown[]): SerialisedAudioBuffer | null {
  const header = parts[0] as Partial<AudioHeader> | undefined;
  if (!header || typeof header !== 'object') return null;
  const { numberOfChannels, sampleRate, length, pieceFrames } = header;
  const shape = { numberOfChannels, sampleRate, length, channelData: [] };
  if (!isStoredAudio(shape, false) || !Number.isInteger(pieceFrames) || pieceFrames! < 1)
    return null;
  const perChannel = Math.ceil(length! / pieceFrames!);
  if (parts.length !== 1 + perChannel * numberOfChannels!) return null;
  const channelData: Float32Array[] = [];
  for (let c = 0; c < numberOfChannels!; c++) {
    const data = new Float32Array(length!);
    for (let p = 0; p < perChannel; p++) {
      const piece = parts[1 + c * perChannel + p];
      const from = p * pieceFrames!;
      if (
        !(piece instanceof Float32Array) ||
        piece.length !== Math.min(pieceFrames!, length! - from)
      )
        return null;
      data.set(piece, from);
    }
    channelData.push(data);
  }
  return {
    numberOfChannels: numberOfChannels!,
    sampleRate: sampleRate!,
    length: length!,
    channelData,
  };
}

const MAX_CHANNELS = 32;
const MAX_FRAMES = 768_000 * 60 * 30;

/** Whether audio read back (a session saved with audio inside) is audio the editor can rebuild. */
export function isStoredAudio(value: unknown, withChannels = true): value is SerialisedAudioBuffer {
  if (!value || typeof value !== 'object') return false;
  const v = value as Partial<SerialisedAudioBuffer>;
  return (
    Number.isInteger(v.numberOfChannels) &&
    v.numberOfChannels! >= 1 &&
    v.numberOfChannels! <= MAX_CHANNELS &&
    Number.isInteger(v.length) &&
    v.length! >= 1 &&
    v.length! <= MAX_FRAMES &&
    typeof v.sampleRate === 'number' &&
    v.sampleRate >= 3000 &&
    v.sampleRate <= 768_000 &&
    Array.isArray(v.channelData) &&
    (!withChannels ||
      (v.channelData.length === v.numberOfChannels &&
        v.channelData.every((c) => c instanceof Float32Array && c.length >= v.length!)))
  );
}
