import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioContext, asContext, memoryPreference } from '../testing/fakeWebAudio';
import { AudioContextManager } from './audioContextManager';
import { watchIdleContext } from './idleSuspend';

const IDLE = 1000;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function watched() {
  const fake = new FakeAudioContext();
  const context = asContext(fake);
  const watcher = watchIdleContext(context, IDLE);
  return { fake, context, watcher };
}

function liveStream(state: { live: boolean }) {
  return {
    getAudioTracks: () => [
      {
        get readyState() {
          return state.live ? 'live' : 'ended';
        },
      },
    ],
  } as unknown as MediaStream;
}

describe('watchIdleContext', () => {
  it('suspends a context nothing sounds through, once, and leaves no timer behind', async () => {
    const { fake } = watched();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.suspendCalls).toBe(1);
    expect(fake.state).toBe('suspended');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the context running while a source plays and suspends it after the source ends', async () => {
    const { fake, context } = watched();
    const source = context.createBufferSource();
    source.start();
    await vi.advanceTimersByTimeAsync(IDLE * 5);
    expect(fake.suspendCalls).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    fake.sources[0].finish();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.suspendCalls).toBe(1);
  });

  it('resumes a context it suspended when a sound starts again', async () => {
    const { fake, context, watcher } = watched();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(watcher.suspendedForIdle).toBe(true);
    context.createBufferSource().start(0.5);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.resumeCalls).toBe(1);
    expect(fake.state).toBe('running');
    expect(watcher.suspendedForIdle).toBe(false);
  });

  it('never suspends while held, and does after the hold is released', async () => {
    const { fake, watcher } = watched();
    const release = watcher.hold();
    await vi.advanceTimersByTimeAsync(IDLE * 5);
    expect(fake.suspendCalls).toBe(0);
    release();
    release(); // a second release changes nothing
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.suspendCalls).toBe(1);
  });

  it('keeps running while a microphone stream is live and suspends once it has ended', async () => {
    const fake = Object.assign(new FakeAudioContext(), { createMediaStreamSource: () => ({}) });
    const context = asContext(fake);
    const watcher = watchIdleContext(context, IDLE);
    const state = { live: true };
    context.createMediaStreamSource(liveStream(state));
    await vi.advanceTimersByTimeAsync(IDLE * 3);
    expect(fake.suspendCalls).toBe(0);
    state.live = false;
    await vi.advanceTimersByTimeAsync(IDLE * 2);
    expect(fake.suspendCalls).toBe(1);
    watcher.dispose();
  });

  it('after dispose no timer remains and the context factories are its own again', () => {
    const { context, watcher } = watched();
    const wrapped = context.createBufferSource;
    expect(vi.getTimerCount()).toBe(1);
    watcher.dispose();
    expect(vi.getTimerCount()).toBe(0);
    expect(context.createBufferSource).not.toBe(wrapped);
    expect(context.createBufferSource).toBe(FakeAudioContext.prototype.createBufferSource);
  });
});

describe('AudioContextManager while idle', () => {
  const manager = (fake: FakeAudioContext) =>
    new AudioContextManager({
      createContext: () => asContext(fake),
      preference: memoryPreference(),
      isWindows: () => false,
      platformSupportsRouting: () => false,
      sleep: async () => undefined,
      idleSuspendMs: IDLE,
    });

  it('suspends the warmed-up context after its silent frame and resumes it for the next caller', async () => {
    const fake = new FakeAudioContext();
    const m = manager(fake);
    await m.warmUp();
    fake.sources[0].finish();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.state).toBe('suspended');
    const context = await m.getAudioContext();
    expect(context).toBe(asContext(fake));
    expect(fake.state).toBe('running');
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.state).toBe('suspended');
    expect(fake.suspendCalls).toBe(2);
  });

  it('keeps the context running while a transport holds it', async () => {
    const fake = new FakeAudioContext();
    const m = manager(fake);
    await m.getAudioContext();
    const release = m.keepRunning();
    await vi.advanceTimersByTimeAsync(IDLE * 4);
    expect(fake.state).toBe('running');
    release();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.state).toBe('suspended');
  });

  it('a context suspended for idleness is not taken for an output fault', async () => {
    const fake = new FakeAudioContext({ routable: true });
    const created: FakeAudioContext[] = [];
    const m = new AudioContextManager({
      createContext: () => {
        created.push(fake);
        return asContext(fake);
      },
      preference: memoryPreference(),
      isWindows: () => false,
      platformSupportsRouting: () => true,
      sleep: async () => undefined,
      idleSuspendMs: IDLE,
    });
    await m.getAudioContext();
    await vi.advanceTimersByTimeAsync(IDLE);
    expect(fake.state).toBe('suspended');
    expect(await m.setOutputDevice('speakers')).toBe(true);
    expect(created).toHaveLength(1);
  });
});
