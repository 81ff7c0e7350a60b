// Page helper of the transfer benchmark: a 16-bit mono WAV carrying a kit's key zones in its
// TNGE chunk, the file a kit upload to an EP-40 sends.
import { buildDeviceSampleWav } from '../../ui/audio';

const ZONES = 8;

(globalThis as Record<string, unknown>).__benchKitWav = (frames: number): Uint8Array => {
  const pcm = new Uint8Array(frames * 2);
  const view = new DataView(pcm.buffer);
  for (let i = 0; i < frames; i++) view.setInt16(i * 2, Math.round(Math.sin(i / 9) * 9000), true);
  const zone = Math.floor(frames / ZONES);
  const regions = Array.from({ length: ZONES }, (_, i) => ({
    'sample.start': i * zone,
    'sample.end': (i + 1) * zone - 1,
    'sound.rootnote': 36 + i,
  }));
  return buildDeviceSampleWav(pcm, {
    sampleRate: 46875,
    tngeMetadata: { 'sample.mode': 'multi', regions } as never,
  });
};
