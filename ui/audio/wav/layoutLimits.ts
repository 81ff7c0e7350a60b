// The channel counts and sample rates audio read from files may declare: what the web
// audio engine behind the editor and the conversions can hold in a buffer. Anything
// outside is refused when a file is read, never carried on into a device file.

export const MAX_AUDIO_CHANNELS = 32;
export const MIN_AUDIO_SAMPLE_RATE = 3000;
export const MAX_AUDIO_SAMPLE_RATE = 768000;

export function isUsableChannelCount(channels: number): boolean {
  return Number.isInteger(channels) && channels >= 1 && channels <= MAX_AUDIO_CHANNELS;
}

export function isUsableSampleRate(rate: number): boolean {
  return Number.isFinite(rate) && rate >= MIN_AUDIO_SAMPLE_RATE && rate <= MAX_AUDIO_SAMPLE_RATE;
}
