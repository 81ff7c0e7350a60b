import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { audioContextManager } from '../../audio';
import {
  AudioRecorderEngine,
  INITIAL_RECORDER_STATE,
  isRecordingCancelled,
  type NoteTiming,
} from './audioRecorder';

const TIMING: NoteTiming = { preRollTime: 200, sustainTime: 1000, postNoteTime: 500 };

// A MediaRecorder stand-in: starts at once (unless told not to), hands over one chunk at stop.
class FakeRecorder {
  static supported = new Set(['audio/webm']);
  static reportsStart = true;
  static instances: FakeRecorder[] = [];
  static isTypeSupported = (type: string) => FakeRecorder.supported.has(type);
  state: 'inactive' | 'recording' = 'inactive';
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstart: (() => void) | null = null;
  onstop: ((e: Event) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  constructor(
    readonly stream: MediaStream,
    readonly options: MediaRecorderOptions,
  ) {
    FakeRecorder.instances.push(this);
  }
  start() {
    this.state = 'recording';
    if (FakeRecorder.reportsStart) this.onstart?.();
  }
  stop() {
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob([]) });
    this.ondataavailable?.({ data: new Blob([Uint8Array.of(1, 2, 3)]) });
    this.onstop?.(new Event('stop'));
  }
}

function node() {
  return {
    connect: vi.fn(),
    disconnect: vi.fn(),
    gain: { value: 1, setValueAtTime: vi.fn() },
    fftSize: 256,
    smoothingTimeConstant: 0,
    getByteTimeDomainData: vi.fn(),
  };
}

function fakeContext() {
  return {
    state: 'running',
    currentTime: 0,
    destination: {},
    createMediaStreamSource: vi.fn(node),
    createGain: vi.fn(node),
    createAnalyser: vi.fn(node),
  };
}

let stopped: string[];
function installMedia() {
  stopped = [];
  const context = fakeContext();
  vi.spyOn(audioContextManager, 'getAudioContext').mockResolvedValue(context as never);
  let n = 0;
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => [{ deviceId: 'mic', label: 'Mic', kind: 'audioinput' }],
      getUserMedia: vi.fn(async () => {
        const id = `stream-${++n}`;
        return { id, getTracks: () => [{ stop: () => stopped.push(id) }] };
      }),
    },
  });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  return context;
}

async function ready() {
  const engine = new AudioRecorderEngine();
  expect(await engine.initializeAudioStream('mic', 2)).toBe(true);
  return engine;
}

function midi() {
  const sent: string[] = [];
  const on = vi.fn((note: number, velocity: number, channel: number) => {
    sent.push(`on ${note} ${velocity} ${channel}`);
    return true;
  });
  const off = vi.fn((note: number, velocity: number, channel: number) => {
    sent.push(`off ${note} ${velocity} ${channel}`);
    return true;
  });
  return { sent, on, off };
}

beforeEach(() => {
  vi.useFakeTimers();
  installMedia();
  FakeRecorder.supported = new Set(['audio/webm']);
  FakeRecorder.reportsStart = true;
  FakeRecorder.instances = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('recordNote', () => {
  it('plays the note through its timing and returns one typed recording', async () => {
    const engine = await ready();
    const { sent, on, off } = midi();
    const pending = engine.recordNote(60, 100, 2, TIMING, on, off);
    await vi.advanceTimersByTimeAsync(199);
    expect(engine.state.currentPhase).toBe('pre-roll');
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect([engine.state.currentPhase, sent]).toEqual(['recording', ['on 60 100 2']]);
    await vi.advanceTimersByTimeAsync(1000);
    expect([engine.state.currentPhase, sent]).toEqual(['post-note', ['on 60 100 2', 'off 60 0 2']]);
    await vi.advanceTimersByTimeAsync(500);
    const blob = await pending;
    expect(blob.type).toBe('audio/webm');
    expect(blob.size).toBe(3);
    expect(FakeRecorder.instances[0].options).toEqual({
      mimeType: 'audio/webm',
      audioBitsPerSecond: 128000,
    });
    expect(engine.state).toEqual({
      ...engine.state,
      isRecording: false,
      currentPhase: 'idle',
      error: null,
    });
    // The note-off went out once, never again at clean-up.
    engine.cleanupResources();
    expect(off).toHaveBeenCalledTimes(1);
  });

  it('sends no note-on when cancelled during the pre-roll', async () => {
    const engine = await ready();
    const { on, off } = midi();
    const pending = engine.recordNote(60, 100, 1, TIMING, on, off);
    const outcome = pending.catch((e) => e);
    await vi.advanceTimersByTimeAsync(100);
    engine.cleanupResources();
    await vi.advanceTimersByTimeAsync(5000);
    expect(isRecordingCancelled(await outcome)).toBe(true);
    expect(on).not.toHaveBeenCalled();
    expect(off).not.toHaveBeenCalled();
    expect(engine.state).toEqual(INITIAL_RECORDER_STATE);
  });

  it('sends the note-off at once when cancelled during the sustain', async () => {
    const engine = await ready();
    const { sent, on, off } = midi();
    const outcome = engine.recordNote(64, 90, 1, TIMING, on, off).catch((e) => e);
    await vi.advanceTimersByTimeAsync(500);
    expect(sent).toEqual(['on 64 90 1']);
    engine.cleanupResources();
    expect(sent).toEqual(['on 64 90 1', 'off 64 0 1']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(isRecordingCancelled(await outcome)).toBe(true);
    expect(off).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'returns false',
      () => false,
      'MIDI output disconnected during recording. Please reconnect and try again.',
    ],
    [
      'throws a message',
      () => {
        throw new Error('port gone');
      },
      'MIDI device error: port gone',
    ],
    [
      'throws without one',
      () => {
        throw 'x';
      },
      'MIDI device error: Failed to send Note On',
    ],
  ])('fails when the note-on %s, and owes no note-off', async (_name, noteOn, text) => {
    const engine = await ready();
    const { off } = midi();
    const outcome = engine.recordNote(60, 100, 1, TIMING, noteOn as never, off).catch((e) => e);
    await vi.advanceTimersByTimeAsync(300);
    expect((await outcome).message).toBe(text);
    expect(engine.state).toMatchObject({ error: text, errorName: null, isRecording: false });
    engine.cleanupResources();
    expect(off).not.toHaveBeenCalled();
  });

  it('fails a recorder that never starts, after the full timing and its start time', async () => {
    FakeRecorder.reportsStart = false;
    const engine = await ready();
    const { on, off } = midi();
    let settled = false;
    const outcome = engine.recordNote(60, 100, 1, TIMING, on, off).catch((e) => {
      settled = true;
      return e;
    });
    await vi.advanceTimersByTimeAsync(1700);
    expect(settled).toBe(false);
    expect(off).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3300);
    expect((await outcome).message).toBe('MediaRecorder failed to start within timeout');
    expect(off).toHaveBeenCalledTimes(1);
  });

  it('falls back to the browser default type, and refuses to run without a stream', async () => {
    FakeRecorder.supported = new Set();
    const engine = await ready();
    const { on, off } = midi();
    const pending = engine.recordNote(60, 100, 1, TIMING, on, off);
    await vi.advanceTimersByTimeAsync(1700);
    expect((await pending).type).toBe('audio/webm');
    expect(FakeRecorder.instances[0].options).toEqual({ audioBitsPerSecond: 128000 });
    await expect(new AudioRecorderEngine().recordNote(60, 1, 1, TIMING, on, off)).rejects.toThrow(
      'Audio stream not initialized',
    );
  });
});

describe('stream set-up', () => {
  it('leaves only the newer stream open when a second set-up overtakes the first', async () => {
    const getUserMedia = navigator.mediaDevices.getUserMedia as Mock<
      (c: MediaStreamConstraints) => Promise<unknown>
    >;
    const real = getUserMedia.getMockImplementation()!;
    let letThrough!: () => void;
    getUserMedia.mockImplementationOnce(async (c: MediaStreamConstraints) => {
      await new Promise<void>((resolve) => (letThrough = resolve));
      return real(c);
    });
    const engine = new AudioRecorderEngine();
    // The first set-up waits for the permission when the second comes in.
    const first = engine.initializeAudioStream('mic');
    await vi.waitFor(() => expect(getUserMedia).toHaveBeenCalledTimes(1));
    const second = engine.initializeAudioStream('mic');
    expect(await second).toBe(true);
    letThrough();
    expect(await first).toBe(false);
    // The second request opened stream-1; the first, let through late, got stream-2.
    expect(stopped).toEqual(['stream-2']);
    engine.cleanupResources();
    expect(stopped).toEqual(['stream-2', 'stream-1']);
  });

  it('reports a refused input with the help text and keeps the state uninitialised', async () => {
    (navigator.mediaDevices.getUserMedia as ReturnType<typeof vi.fn>).mockRejectedValueOnce(
      new DOMException('denied', 'NotAllowedError'),
    );
    const engine = new AudioRecorderEngine();
    expect(await engine.initializeAudioStream('mic')).toBe(false);
    expect(engine.state).toMatchObject({ isInitialized: false, errorName: 'NotAllowedError' });
    expect(engine.state.error).toMatch(/microphone/i);
    // Clean-up with nothing open is harmless.
    engine.cleanupResources();
    expect(engine.state).toEqual(INITIAL_RECORDER_STATE);
  });
});

describe('level monitor', () => {
  it('reports the peak at most every 50 ms: silence 0, a full-scale square 1', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const engine = await ready();
    const context = (await audioContextManager.getAudioContext()) as unknown as {
      createAnalyser: ReturnType<typeof vi.fn>;
    };
    const analyser = context.createAnalyser.mock.results[0].value as {
      getByteTimeDomainData: ReturnType<typeof vi.fn>;
    };
    let square = false;
    analyser.getByteTimeDomainData.mockImplementation((data: Uint8Array) => {
      for (let i = 0; i < data.length; i++) data[i] = square ? (i % 2 ? 0 : 255) : 128;
    });
    const levels: number[] = [];
    engine.setupLevelMonitor((level) => levels.push(level));
    const frame = (now: number) => frames.shift()!(now);
    frame(100);
    frame(120);
    square = true;
    frame(160);
    expect(levels).toEqual([0, 1]);
    engine.stopLevelMonitor();
    frame(300);
    expect(levels).toEqual([0, 1]);
  });

  it('moves the meter and the monitor to a context that replaces the shared one', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    let replaced: ((context: AudioContext) => void) | null = null;
    const unfollow = vi.fn();
    vi.spyOn(audioContextManager, 'onContextReplaced').mockImplementation((listener) => {
      replaced = listener;
      return unfollow;
    });
    const first = (await audioContextManager.getAudioContext()) as unknown as ReturnType<
      typeof fakeContext
    >;
    const engine = await ready();
    engine.setMonitorEnabled(true);
    const levels: number[] = [];
    engine.setupLevelMonitor((level) => levels.push(level));
    const frame = (now: number) => frames.shift()!(now);
    frame(100);

    // The first click of the session replaces the context and closes the old one.
    const second = fakeContext();
    replaced!(second as unknown as AudioContext);
    // The same stream, once, on the new context.
    expect(second.createMediaStreamSource.mock.calls).toEqual(
      first.createMediaStreamSource.mock.calls,
    );
    expect(first.createMediaStreamSource.mock.results[0].value.disconnect).toHaveBeenCalled();
    const [inputGain, keepAlive, monitor] = second.createGain.mock.results.map((r) => r.value);
    expect(inputGain.gain.setValueAtTime).toHaveBeenCalledWith(2, 0);
    expect([keepAlive.gain.value, monitor.gain.value]).toEqual([0, 1]);
    second.createAnalyser.mock.results[0].value.getByteTimeDomainData.mockImplementation(
      (data: Uint8Array) => data.fill(255),
    );
    frame(200);
    expect(levels.at(-1)).toBeGreaterThan(0.9);

    engine.cleanupResources();
    expect(unfollow).toHaveBeenCalledTimes(1);
  });
});
