// The opening every WAV this program writes shares: the RIFF header and a 16-byte
// "fmt " chunk (integer PCM or IEEE float), bytes 0–35.
import { writeAscii } from '../bytes';

export function writeRiffAndPcmFmt(
  view: DataView,
  fileLength: number,
  channels: number,
  sampleRate: number,
  bitsPerSample: number,
  formatTag = 1, // 1 integer PCM, 3 IEEE float
): void {
  const bytesPerSample = bitsPerSample / 8;
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, fileLength - 8, true);
  writeAscii(view, 8, 'WAVE');
  writeAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, formatTag, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channels * bytesPerSample, true);
  view.setUint16(32, channels * bytesPerSample, true);
  view.setUint16(34, bitsPerSample, true);
}
