// The samples a Live Set bundles: each sound's decoded audio as a 16-bit WAV, or a short
// silent stand-in when its audio cannot be had.
import { type PcmChannels, writePcmWavHeader } from '../stems/renderedWav';
import { sanitizeAlsName } from './alsNames';

export const SAMPLES_FOLDER = 'Samples/Imported/';
const STUB_RATE = 44100;
const STUB_FRAMES = 2205;

export interface ResolvedSample {
  relativePath: string;
  fileName: string;
  available: boolean;
  rate: number;
  frames: number;
  byteLength: number;
}

/** Up to two channels of decoded audio, clamped and written as 16-bit PCM. */
export function encodeSampleWav(buffer: PcmChannels): Uint8Array {
  const channels = Math.max(1, Math.min(2, buffer.numberOfChannels));
  const dataBytes = buffer.length * channels * 2;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = new DataView(bytes.buffer);
  writePcmWavHeader(view, channels, buffer.sampleRate, 16, dataBytes);
  const data = Array.from({ length: channels }, (_, c) =>
    buffer.getChannelData(Math.min(c, buffer.numberOfChannels - 1)),
  );
  let offset = 44;
  for (let i = 0; i < buffer.length; i++) {
    for (let c = 0; c < channels; c++) {
      const s = Math.max(-1, Math.min(1, data[c][i] || 0));
      view.setInt16(offset, Math.round(s * 32767), true);
      offset += 2;
    }
  }
  return bytes;
}

/** 50 ms of mono silence at 44.1 kHz (4,454 bytes). */
export function silentStubWav(): Uint8Array {
  const zeros = new Float32Array(STUB_FRAMES);
  return encodeSampleWav({
    numberOfChannels: 1,
    length: STUB_FRAMES,
    sampleRate: STUB_RATE,
    getChannelData: () => zeros,
  });
}

/** Rate and frame count from a WAV's chunks; 44.1 kHz and 0 frames when unreadable. */
export function readWavInfo(bytes: Uint8Array): { rate: number; frames: number } {
  const fallback = { rate: STUB_RATE, frames: 0 };
  if (bytes.length < 12) return fallback;
  const text = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (text(0) !== 'RIFF' || text(8) !== 'WAVE') return fallback;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let channels = 0;
  let rate = 0;
  let bits = 0;
  let dataBytes = -1;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = text(at);
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ' && at + 24 <= bytes.length) {
      channels = view.getUint16(at + 10, true);
      rate = view.getUint32(at + 12, true);
      bits = view.getUint16(at + 22, true);
    } else if (id === 'data') {
      dataBytes = size;
    }
    at += 8 + size + (size % 2);
  }
  if (!channels || !rate || !bits || dataBytes < 0) return fallback;
  return { rate, frames: Math.floor(dataBytes / (channels * (bits / 8))) };
}

export class AlsSampleCollector {
  private readonly bySound = new Map<number, ResolvedSample>();
  private readonly files = new Map<string, Uint8Array>();
  private readonly missing: number[] = [];

  constructor(
    private readonly resolver: (soundId: number) => Uint8Array | null | undefined,
    private readonly makeStub: () => Uint8Array = silentStubWav,
  ) {}

  resolve(soundId: number, soundName: string): ResolvedSample {
    const known = this.bySound.get(soundId);
    if (known) return known;
    const fileName = `${soundId} ${sanitizeAlsName(soundName)}.wav`;
    let bytes: Uint8Array | null | undefined = null;
    try {
      bytes = this.resolver(soundId);
    } catch {
      bytes = null;
    }
    const available = !!bytes && bytes.length > 0;
    const wav = available ? bytes! : this.makeStub();
    if (!available) this.missing.push(soundId);
    const relativePath = `${SAMPLES_FOLDER}${fileName}`;
    const { rate, frames } = readWavInfo(wav);
    const sample = { relativePath, fileName, available, rate, frames, byteLength: wav.length };
    this.files.set(relativePath, wav);
    this.bySound.set(soundId, sample);
    return sample;
  }

  filesMap(): Map<string, Uint8Array> {
    return this.files;
  }

  missingSounds(): number[] {
    return [...this.missing];
  }

  uniqueSampleCount(): number {
    return this.bySound.size;
  }
}
