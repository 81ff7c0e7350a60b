// The channel counts and sample rates audio read from files may declare: at most the 32
// channels a web audio buffer holds, and rates from 1 kHz (below it nothing is audio a
// sampler keeps) to the 768 kHz web audio engines take. Anything outside is refused when
// a file is read, never carried on into a device file.

export const MAX_AUDIO_CHANNELS = 32;
export const MIN_AUDIO_SAMPLE_RATE = 1000;
export const MAX_AUDIO_SAMPLE_RATE = 768000;

export function isUsableChannelCount(channels: number): boolean {
  return Number.isInteger(channels) && channels >= 1 && channels <= MAX_AUDIO_CHANNELS;
}

export function isUsableSampleRate(rate: number): boolean {
  return Number.isFinite(rate) && rate >= MIN_AUDIO_SAMPLE_RATE && rate <= MAX_AUDIO_SAMPLE_RATE;
}
