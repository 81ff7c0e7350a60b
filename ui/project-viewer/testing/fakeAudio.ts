// A recording stand-in for the Web Audio nodes the scene scheduler builds, and a clock
// whose timers run only when a test fires them, so scheduling runs in Node tests.
import type { PlayerClock } from '../engine/clock';

class FakeParam {
  value = 0;
  readonly events: [string, number, number][] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
    this.value = value;
    return this;
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
    return this;
  }
}

class FakeNode {
  readonly outputs: unknown[] = [];
  disconnected = false;
  constructor(readonly kind: string) {}
  connect<T>(target: T): T {
    this.outputs.push(target);
    return target;
  }
  disconnect() {
    this.disconnected = true;
  }
}

export class FakeSource extends FakeNode {
  buffer: { duration: number } | null = null;
  playbackRate = new FakeParam();
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  startedAt: [number, number] | null = null;
  stoppedAt: number | null = null;
  onended: (() => void) | null = null;
  constructor() {
    super('source');
    this.playbackRate.value = 1;
  }
  start(when = 0, offset = 0) {
    this.startedAt = [when, offset];
  }
  stop(when = -1) {
    this.stoppedAt = when;
  }
}

export class FakeAudioContext {
  currentTime = 0;
  state: AudioContextState = 'running';
  readonly destination = new FakeNode('destination');
  readonly sources: FakeSource[] = [];
  readonly gains: (FakeNode & { gain: FakeParam })[] = [];
  async resume() {
    this.state = 'running';
  }
  createBufferSource() {
    const source = new FakeSource();
    this.sources.push(source);
    return source;
  }
  createGain() {
    const node = Object.assign(new FakeNode('gain'), { gain: new FakeParam() });
    node.gain.value = 1;
    this.gains.push(node);
    return node;
  }
  createBiquadFilter() {
    return Object.assign(new FakeNode('biquad'), {
      type: 'lowpass',
      frequency: new FakeParam(),
      Q: new FakeParam(),
    });
  }
  createStereoPanner() {
    return Object.assign(new FakeNode('panner'), { pan: new FakeParam() });
  }
  createDelay() {
    return Object.assign(new FakeNode('delay'), { delayTime: new FakeParam() });
  }
  createOscillator() {
    return Object.assign(new FakeNode('oscillator'), {
      frequency: new FakeParam(),
      type: 'sine',
      start() {},
      stop() {},
    });
  }
  createWaveShaper() {
    return Object.assign(new FakeNode('shaper'), { curve: null, oversample: 'none' });
  }
  createDynamicsCompressor() {
    const param = () => new FakeParam();
    return Object.assign(new FakeNode('compressor'), {
      threshold: param(),
      ratio: param(),
      knee: param(),
      attack: param(),
      release: param(),
    });
  }
  asContext(): AudioContext {
    return this as unknown as AudioContext;
  }
}

/** A buffer of `seconds` at `sampleRate` with a constant value in channel 0. */
export function fakeBuffer(seconds: number, sampleRate = 44100, value = 0.5): AudioBuffer {
  const data = new Float32Array(Math.round(seconds * sampleRate)).fill(value);
  return {
    duration: seconds,
    sampleRate,
    length: data.length,
    numberOfChannels: 1,
    getChannelData: () => data,
  } as unknown as AudioBuffer;
}

export class ManualClock implements PlayerClock {
  private next = 1;
  readonly intervals = new Map<number, () => void>();
  readonly frames = new Map<number, () => void>();
  setInterval(callback: () => void) {
    const id = this.next++;
    this.intervals.set(id, callback);
    return id;
  }
  clearInterval(id: number) {
    this.intervals.delete(id);
  }
  requestFrame(callback: () => void) {
    const id = this.next++;
    this.frames.set(id, callback);
    return id;
  }
  cancelFrame(id: number) {
    this.frames.delete(id);
  }
  async yieldToEventLoop() {}
  /** Runs every scheduler timer once. */
  fireIntervals() {
    for (const callback of [...this.intervals.values()]) callback();
  }
  /** Runs the pending animation frames once. */
  fireFrames() {
    const pending = [...this.frames.entries()];
    this.frames.clear();
    for (const [, callback] of pending) callback();
  }
}
