// Renders through the platform's offline audio context: resampling, EQ and playback at
// another rate. These finish asynchronously on the audio machinery, off the page's thread.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { resampledLength } from '../input/resample';
import { cloneBuffer, toWebAudioBuffer } from '../analysis/buffers';

export type EqBandType = 'lowshelf' | 'highshelf' | 'peaking' | 'lowpass' | 'highpass';

export interface EqBand {
  frequency: number;
  gain: number;
  q: number;
  type: EqBandType;
}

/** The editor's three bands: low shelf, mid peak and high shelf. */
export const EDITOR_EQ_BANDS: readonly EqBand[] = [
  { type: 'lowshelf', frequency: 120, gain: 0, q: 0.707 },
  { type: 'peaking', frequency: 1000, gain: 0, q: 0.707 },
  { type: 'highshelf', frequency: 8000, gain: 0, q: 0.707 },
];

async function render(
  buffer: AudioBufferLike,
  frames: number,
  sampleRate: number,
  wire: (context: OfflineAudioContext, source: AudioBufferSourceNode) => AudioNode,
): Promise<AudioBuffer> {
  const context = new OfflineAudioContext(buffer.numberOfChannels, Math.max(1, frames), sampleRate);
  const source = context.createBufferSource();
  source.buffer = toWebAudioBuffer(buffer);
  wire(context, source).connect(context.destination);
  source.start(0);
  return context.startRendering();
}

/** The buffer played at `playbackRate` into `frames` frames (pitch moves with speed). */
export function renderAtPlaybackRate(
  buffer: AudioBufferLike,
  playbackRate: number,
  frames: number,
) {
  return render(buffer, frames, buffer.sampleRate, (_context, source) => {
    source.playbackRate.value = playbackRate;
    return source;
  });
}

export async function resampleBuffer(
  buffer: AudioBufferLike,
  sampleRate: number,
): Promise<AudioBuffer> {
  if (sampleRate === buffer.sampleRate) return cloneBuffer(buffer);
  return render(
    buffer,
    resampledLength(buffer.length, buffer.sampleRate, sampleRate),
    sampleRate,
    (_c, source) => source,
  );
}

export async function applyEQ(
  buffer: AudioBufferLike,
  bands: readonly EqBand[],
): Promise<AudioBuffer> {
  if (bands.length === 0) return cloneBuffer(buffer);
  return render(buffer, buffer.length, buffer.sampleRate, (context, source) => {
    let last: AudioNode = source;
    for (const band of bands) {
      const filter = context.createBiquadFilter();
      filter.type = band.type;
      filter.frequency.value = band.frequency;
      filter.Q.value = band.q;
      filter.gain.value = band.gain;
      last.connect(filter);
      last = filter;
    }
    return last;
  });
}
