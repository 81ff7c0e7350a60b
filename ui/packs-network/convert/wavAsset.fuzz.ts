// Property fuzz target: the conversion's WAV and AIFF readers on their own: what they
// accept has a playable layout, and decoding costs at most one sample per input byte.
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import { isUsableChannelCount, isUsableSampleRate } from '../../audio';
import type { AudioAsset, ConversionResult } from './patchModel';
import { parseWavAsset } from './wavAsset';
import { readAiff } from './aiffReader';
import { readerWork, resetReaderWork } from './readerWork';
import { seedAiff, seedWav } from './testing/fuzzChecks';

function checkAsset(read: ConversionResult<{ asset: AudioAsset }>, input: Uint8Array): void {
  if (readerWork.samplesDecoded > input.length) {
    throw new Error(`decoded ${readerWork.samplesDecoded} samples from ${input.length} bytes`);
  }
  if (!read.ok) return;
  const { asset } = read.value;
  if (!isUsableChannelCount(asset.channels.length)) throw new Error('channels out of range');
  if (!isUsableSampleRate(asset.sampleRate)) throw new Error(`rate ${asset.sampleRate}`);
  if (asset.channels.some((channel) => channel.length !== asset.frameCount)) {
    throw new Error('channel lengths differ from the frame count');
  }
}

export const fuzzTarget: FuzzTarget = {
  name: 'wav-aiff',
  seeds: () => [seedWav(50, 44100, 2), seedWav(30, 8000), seedAiff(40, 22050)],
  check(input) {
    resetReaderWork();
    checkAsset(parseWavAsset(input), input);
    resetReaderWork();
    checkAsset(readAiff(input), input);
  },
};
