// An offline context for export tests in Node: it records the graph like the player's fake
// context and "renders" a buffer of the asked length whose first frame holds the loudest
// constant among the buffers its sources play (so a test picks a render's peak by its sounds).
// Pauses asked with suspend(t) are honoured in time order, as a browser's render does.
import { FakeAudioContext, type FakeSource } from './fakeAudio';

export interface FakeSuspension {
  time: number;
  /** Sources made so far that are still connected when the render pauses here. */
  connectedSources: number;
}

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
  /** Render time at which each source was made. */
  readonly builtAt = new Map<FakeSource, number>();
  readonly suspensions: FakeSuspension[] = [];
  private readonly pending: { time: number; resolve: () => void }[] = [];
  private resumed: (() => void) | null = null;
  override createBufferSource() {
    const source = super.createBufferSource();
    this.builtAt.set(source, this.currentTime);
    return source;
  }
  suspend(time: number): Promise<void> {
    const frame = time * this.sampleRate;
    if (
      !(frame >= 0 && frame < this.frames) ||
      Math.round(frame) % 128 !== 0 ||
      this.pending.some((p) => p.time === time)
    )
      return Promise.reject(new Error(`cannot suspend at ${time}`));
    return new Promise((resolve) => this.pending.push({ time, resolve }));
  }
  override async resume() {
    this.state = 'running';
    this.resumed?.();
  }
  async startRendering(): Promise<AudioBuffer> {
    for (const pause of [...this.pending].sort((a, b) => a.time - b.time)) {
      this.currentTime = pause.time;
      this.state = 'suspended';
      this.suspensions.push({
        time: pause.time,
        connectedSources: this.sources.filter((source) => !source.disconnected).length,
      });
      await new Promise<void>((resumed) => {
        this.resumed = resumed;
        pause.resolve();
      });
    }
    this.currentTime = this.frames / this.sampleRate;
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
