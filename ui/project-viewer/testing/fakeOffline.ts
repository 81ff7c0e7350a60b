// An offline context for export tests in Node: it records the graph like the player's fake
// context and "renders" a buffer of the asked length whose first frame holds the loudest
// constant among the buffers its sources play (so a test picks a render's peak by its sounds).
import { FakeAudioContext } from './fakeAudio';

export interface FakeRenderCall {
  channels: number;
  frames: number;
  rate: number;
  context: FakeOfflineContext;
}

export class FakeOfflineContext extends FakeAudioContext {
  constructor(
    readonly channels: number,
    readonly frames: number,
    readonly sampleRate: number,
  ) {
    super();
  }
  async startRendering(): Promise<AudioBuffer> {
    const peak = this.sources.reduce((loudest, source) => {
      const data = (source.buffer as AudioBuffer | null)?.getChannelData(0);
      const first = data && data.length > 0 ? data[0] : 0;
      return Math.abs(first) > Math.abs(loudest) ? first : loudest;
    }, 0);
    const channelData = Array.from({ length: this.channels }, () => {
      const data = new Float32Array(this.frames);
      data[0] = peak;
      if (this.frames > 1) data[this.frames - 1] = -peak / 2;
      return data;
    });
    return {
      sampleRate: this.sampleRate,
      length: this.frames,
      duration: this.frames / this.sampleRate,
      numberOfChannels: this.channels,
      getChannelData: (c: number) => channelData[c],
    } as unknown as AudioBuffer;
  }
}

/** A context factory for the render functions that keeps every context it made. */
export function fakeOfflineFactory() {
  const calls: FakeRenderCall[] = [];
  const create = (channels: number, frames: number, rate: number) => {
    const context = new FakeOfflineContext(channels, frames, rate);
    calls.push({ channels, frames, rate, context });
    return context as unknown as OfflineAudioContext;
  };
  return { calls, create };
}
