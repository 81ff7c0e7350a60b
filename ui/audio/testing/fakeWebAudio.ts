// Just enough of Web Audio, recorded, to test the context manager and the player in Node.

export class FakeParam {
  events: Array<[string, number, number?]> = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
    this.value = value;
    return this;
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
    return this;
  }
  cancelScheduledValues(time: number) {
    this.events.push(['cancel', time]);
    return this;
  }
  /** The value a linear ramp is heading for, i.e. the level once the envelope settles. */
  get target(): number {
    const ramps = this.events.filter((e) => e[0] === 'ramp');
    return ramps.length ? ramps[ramps.length - 1][1] : this.value;
  }
}

class FakeNode {
  connections: unknown[] = [];
  disconnected = false;
  constructor(readonly context: FakeAudioContext) {}
  connect(target: unknown) {
    this.connections.push(target);
    return target;
  }
  disconnect() {
    this.disconnected = true;
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
}

export class FakePanner extends FakeNode {
  pan = new FakeParam(0);
}

export class FakeBuffer {
  private readonly channels: Float32Array[];
  constructor(
    readonly numberOfChannels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    this.channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  }
  get duration() {
    return this.length / this.sampleRate;
  }
  getChannelData(c: number) {
    return this.channels[c];
  }
}

export class FakeSource extends FakeNode {
  buffer: FakeBuffer | null = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  playbackRate = new FakeParam(1);
  onended: (() => void) | null = null;
  private endedListeners: Array<() => void> = [];
  startArgs: number[] | null = null;
  stopArgs: number[] | null = null;
  start(...args: number[]) {
    // As the platform does: a negative offset is the caller's fault, thrown before playing.
    if ((args[1] ?? 0) < 0)
      throw new RangeError(`The offset provided (${args[1]}) is less than the minimum bound (0).`);
    this.startArgs = args;
  }
  stop(...args: number[]) {
    if (this.stopArgs && args.length === 0) throw new Error('InvalidStateError: already stopped');
    this.stopArgs = args;
  }
  addEventListener(type: string, listener: () => void) {
    if (type === 'ended') this.endedListeners.push(listener);
  }
  /** What the platform does when the source finishes. */
  finish() {
    this.onended?.();
    for (const listener of this.endedListeners) listener();
  }
}

export interface FakeContextOptions {
  state?: AudioContextState;
  routable?: boolean;
  sinkFails?: boolean;
  /** Throw from createBufferSource with this message. */
  failWith?: string;
}

export class FakeAudioContext {
  state: AudioContextState;
  currentTime = 0;
  readonly sampleRate = 44100;
  readonly destination = { kind: 'destination' };
  sources: FakeSource[] = [];
  resumeCalls = 0;
  suspendCalls = 0;
  closeCalls = 0;
  sinkCalls: string[] = [];
  sinkId?: string;
  setSinkId?: (id: string) => Promise<void>;
  private listeners: Array<() => void> = [];

  constructor(private readonly options: FakeContextOptions = {}) {
    this.state = options.state ?? 'running';
    if (options.routable) {
      this.sinkId = '';
      this.setSinkId = async (id: string) => {
        this.sinkCalls.push(id);
        if (this.options.sinkFails) throw new Error('NotFoundError: no such device');
        this.sinkId = id;
      };
    }
  }

  addEventListener(type: string, listener: () => void) {
    if (type === 'statechange') this.listeners.push(listener);
  }

  setState(state: AudioContextState) {
    this.state = state;
    for (const listener of this.listeners) listener();
  }

  async resume() {
    this.resumeCalls++;
    await Promise.resolve();
    this.setState('running');
  }

  async suspend() {
    this.suspendCalls++;
    await Promise.resolve();
    this.setState('suspended');
  }

  async close() {
    this.closeCalls++;
    this.setState('closed');
  }

  createBufferSource() {
    if (this.options.failWith) throw new Error(this.options.failWith);
    const source = new FakeSource(this);
    this.sources.push(source);
    return source;
  }
  createGain() {
    return new FakeGain(this);
  }
  createStereoPanner() {
    return new FakePanner(this);
  }
  createBuffer(channels: number, length: number, rate: number) {
    return new FakeBuffer(channels, length, rate);
  }
  async decodeAudioData(data: ArrayBuffer) {
    const buffer = new FakeBuffer(1, data.byteLength, this.sampleRate);
    return buffer;
  }
}

/** Casts for handing fakes to code typed against Web Audio. */
export const asContext = (fake: FakeAudioContext) => fake as unknown as AudioContext;
export const asBuffer = (fake: FakeBuffer) => fake as unknown as AudioBuffer;

export function memoryPreference(initial: string | null = null) {
  let stored = initial;
  return {
    read: () => stored,
    write: (id: string) => {
      stored = id;
    },
    remove: () => {
      stored = null;
    },
    get value() {
      return stored;
    },
  };
}
