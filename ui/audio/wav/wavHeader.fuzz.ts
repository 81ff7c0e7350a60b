// Property fuzz target: the audio core's WAV reading and 16-bit normalisation: accepted
// layouts are playable, normalised output is stereo at most and never much larger than
// the input, and the data chunk read stays inside the file.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { isUsableChannelCount, isUsableSampleRate } from './layoutLimits';
import { extractWavPcm, parseWavFile } from './wavHeader';
import { normaliseWavToS16 } from './pcm16Wav';
import { readSmplChunk } from './smplChunk';
import {
  fmtChunk,
  dataChunk,
  int16Samples,
  riffWave,
  smplChunkBytes,
} from '../testing/riffBuilder';

export const fuzzTarget: FuzzTarget = {
  name: 'wav-core',
  seeds: () => [
    riffWave([
      fmtChunk({ channels: 2, sampleRate: 44100, bitsPerSample: 16 }),
      smplChunkBytes(60, [[10, 20]]),
      dataChunk(int16Samples([1, -1, 2, -2, 3, -3])),
    ]),
    riffWave([
      fmtChunk({ channels: 6, sampleRate: 48000, bitsPerSample: 24 }),
      dataChunk(new Uint8Array(6 * 3 * 4)),
    ]),
    // the format chunk after the data, as RIFF allows
    riffWave([
      dataChunk(int16Samples([4, -4, 5, -5])),
      fmtChunk({ channels: 1, sampleRate: 22050, bitsPerSample: 16 }),
    ]),
  ],
  check(input) {
    const header = parseWavFile(input);
    if (header) {
      if (!isUsableChannelCount(header.channels) || !isUsableSampleRate(header.sampleRate)) {
        throw new Error(`accepted ${header.channels} channels at ${header.sampleRate} Hz`);
      }
      const pcm = extractWavPcm(input, header);
      if (pcm && pcm.length > input.length) throw new Error('PCM longer than the file');
    }
    const normalised = normaliseWavToS16(input);
    if (normalised) {
      if (normalised.channels < 1 || normalised.channels > 2) throw new Error('channels');
      // 8-bit sources double in size; nothing else grows.
      if (normalised.wav.length > 2 * input.length + 44) throw new Error('output outgrew input');
    }
    readSmplChunk(input);
  },
};
