// Small WAV files for tests that hand audio to the page or the program.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** The canonical 44-byte header of a WAV file (tag 1 PCM, 3 float) holding `dataBytes`. */
export function wavHeader(
  format: { tag: 1 | 3; channels: number; rate: number; bits: number },
  dataBytes: number,
): Buffer {
  const block = format.channels * (format.bits / 8);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(format.tag, 20);
  header.writeUInt16LE(format.channels, 22);
  header.writeUInt32LE(format.rate, 24);
  header.writeUInt32LE(format.rate * block, 28);
  header.writeUInt16LE(block, 32);
  header.writeUInt16LE(format.bits, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(dataBytes, 40);
  return header;
}

/** A mono 16-bit WAV at 44.1 kHz whose frame i holds `sample(i)`. */
export function monoWav16(frames: number, sample: (i: number) => number): Uint8Array {
  const data = frames * 2;
  const bytes = new Uint8Array(44 + data);
  const view = new DataView(bytes.buffer);
  const ascii = (at: number, text: string) =>
    [...text].forEach((c, i) => (bytes[at + i] = c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + data, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, 44100, true);
  view.setUint32(28, 88200, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, 'data');
  view.setUint32(40, data, true);
  for (let i = 0; i < frames; i++) view.setInt16(44 + i * 2, sample(i), true);
  return bytes;
}

/** One-second sine tones written as tone1.wav, tone2.wav, ... in `dir`; returns their paths. */
export function writeTones(dir: string, frequencies: readonly number[]): string[] {
  return frequencies.map((hz, n) => {
    const path = join(dir, `tone${n + 1}.wav`);
    writeFileSync(
      path,
      monoWav16(44100, (i) => Math.round(12000 * Math.sin((2 * Math.PI * hz * i) / 44100))),
    );
    return path;
  });
}

/**
 * A script that gives the page `window.__wav(frames)`: a 16-bit mono WAV of a short tone at
 * 46,875 Hz, built in the page (a drop hands the page's own files over).
 */
export const PAGE_WAV_SOURCE = `
  window.__wav = (frames) => {
    const data = frames * 2, out = new DataView(new ArrayBuffer(44 + data));
    const text = (at, s) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); out.setUint32(4, 36 + data, true); text(8, 'WAVE'); text(12, 'fmt ');
    out.setUint32(16, 16, true); out.setUint16(20, 1, true); out.setUint16(22, 1, true);
    out.setUint32(24, 46875, true); out.setUint32(28, 93750, true); out.setUint16(32, 2, true);
    out.setUint16(34, 16, true); text(36, 'data'); out.setUint32(40, data, true);
    for (let i = 0; i < frames; i++) out.setInt16(44 + i * 2, Math.round(Math.sin(i / 9) * 9000), true);
    return new Uint8Array(out.buffer);
  };`;
