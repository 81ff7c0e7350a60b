// Content keys of the editor's audio for the session store: one key per buffer object, so
// audio is written once per edit (an edit makes a new buffer) and never for a rename.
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

/** The buffer's channels as views for a writer that copies them anyway (IndexedDB's clone). */
export function audioRecordOf(buffer: AudioBuffer): SerialisedAudioBuffer {
  return {
    numberOfChannels: buffer.numberOfChannels,
    sampleRate: buffer.sampleRate,
    length: buffer.length,
    channelData: Array.from({ length: buffer.numberOfChannels }, (_, c) =>
      buffer.getChannelData(c),
    ),
  };
}

const MAX_CHANNELS = 32;
const MAX_FRAMES = 768_000 * 60 * 30;

/** Whether a record read back from the store is audio the editor can rebuild. */
export function isStoredAudio(value: unknown): value is SerialisedAudioBuffer {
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
    v.channelData.length === v.numberOfChannels &&
    v.channelData.every((c) => c instanceof Float32Array && c.length >= v.length!)
  );
}
