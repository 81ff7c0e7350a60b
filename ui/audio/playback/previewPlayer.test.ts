import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import {
  FakeAudioContext,
  FakeBuffer,
  FakeSource,
  asBuffer,
  asContext,
  memoryPreference,
} from '../testing/fakeWebAudio';
import { AudioContextManager, audioContextManager } from './audioContextManager';
import { deserialiseAudioBuffer, serialiseAudioBuffer } from './bufferSerialise';
import { PreviewPlayer } from './previewPlayer';
import {
  setPreviewPan,
  setPreviewTranspose,
  setPreviewVolume,
  soundingPreviewCount,
  stopAllPlayback,
} from './previewRegisters';
import { usePlayback } from './usePlayback';

let context: FakeAudioContext;
let manager: AudioContextManager;
let player: PreviewPlayer;
const buffer = asBuffer(new FakeBuffer(2, 44100 * 4, 44100)); // 4 seconds

function managerFor(make: () => FakeAudioContext) {
  return new AudioContextManager({
    createContext: () => asContext(make()),
    preference: memoryPreference(),
    isWindows: () => false,
    platformSupportsRouting: () => false,
    sleep: async () => undefined,
  });
}

beforeEach(() => {
  stopAllPlayback();
  context = new FakeAudioContext();
  context.currentTime = 10;
  manager = managerFor(() => context);
  player = new PreviewPlayer(manager);
});
afterEach(() => vi.useRealTimers());

const lastSource = () => context.sources[context.sources.length - 1];
const gainOf = (s: FakeSource) =>
  s.connections[0] as { gain: { target: number; events: unknown[] } };
const panOf = (s: FakeSource) =>
  (gainOf(s) as unknown as { connections: Array<{ pan: { value: number } }> }).connections[0];

describe('play', () => {
  it.each([
    ['amplitude 150', { amplitude: 150 }, 1],
    ['amplitude 40', { amplitude: 40, gain: 0 }, 0.4],
    ['gain −6 dB', { gain: -6 }, 0.501],
    ['nothing', {}, 1],
  ])('plays at the level of %s', async (_name, options, level) => {
    expect(await player.play(buffer, options)).toBe(true);
    expect(gainOf(lastSource()).gain.target).toBeCloseTo(level, 3);
  });

  it('ramps from 0 over the attack (255 → 8 s) and pans', async () => {
    await player.play(buffer, { attack: 255, pan: -150 });
    expect(gainOf(lastSource()).gain.events).toEqual([
      ['set', 0, 10],
      ['ramp', 1, 18],
    ]);
    expect(panOf(lastSource()).pan.value).toBe(-1);
  });

  it('starts at the offset for the duration, or loops between clamped points', async () => {
    await player.play(buffer, { startTime: 1, duration: 0.5 });
    expect(lastSource().startArgs).toEqual([0, 1, 0.5]);
    await player.play(buffer, { startTime: 1 });
    expect(lastSource().startArgs).toEqual([0, 1, 3]);
    await player.play(buffer, { loopEnabled: true, loopStart: -1, loopEnd: 9, startTime: 0.5 });
    expect(lastSource()).toMatchObject({
      loop: true,
      loopStart: 0,
      loopEnd: 4,
      startArgs: [0, 0.5],
    });
  });

  it('keeps one single voice per player', async () => {
    await player.play(buffer);
    const first = lastSource();
    await player.play(buffer);
    expect(first.stopArgs).toEqual([]);
    expect(soundingPreviewCount()).toBe(1);
  });

  it('reports its position while playing', async () => {
    await player.play(buffer, { playbackRate: 2, startTime: 0.25 });
    context.currentTime += 1.5;
    expect(player.getCurrentPosition()).toBe(3.25);
    expect(player.getPlaybackInfo()).toEqual({
      isPlaying: true,
      startTime: 10,
      sampleStartTime: 0.25,
      playbackRate: 2,
    });
    player.stop();
    expect(player.getCurrentPosition()).toBeNull();
    expect(player.getPlaybackInfo()).toEqual({
      isPlaying: false,
      startTime: 0,
      sampleStartTime: 0,
      playbackRate: 1,
    });
  });

  it('calls onEnded when the voice finishes, not after stop', async () => {
    const onEnded = vi.fn();
    await player.play(buffer, { onEnded });
    lastSource().finish();
    expect(onEnded).toHaveBeenCalledTimes(1);
    expect(player.isPlaying()).toBe(false);
    await player.play(buffer, { onEnded });
    player.stop();
    lastSource().finish();
    expect(onEnded).toHaveBeenCalledTimes(1);
  });

  it('answers false on a fault, recreating the context only for a fault of the context', async () => {
    let made = 0;
    const failing = managerFor(() => {
      made++;
      // The first context cannot make a voice, whatever its words; the second can.
      return new FakeAudioContext({ failWith: made === 1 ? 'something else' : undefined });
    });
    const p = new PreviewPlayer(failing);
    expect(await p.play(buffer)).toBe(false);
    expect(made).toBe(2);
    // A fault of the call (an offset before the start) leaves the working context alone.
    expect(await p.play(buffer, { startTime: -1 })).toBe(false);
    expect(made).toBe(2);
    expect(await p.play(buffer)).toBe(true);
    expect(made).toBe(2);
    const lines = getSessionLogEntries()
      .slice(-2)
      .map((e) => e.message);
    expect(lines.every((l) => l.startsWith('[Playback] Error playing audio: '))).toBe(true);
  });
});

describe('notes', () => {
  it('cuts a note already sounding under the same id', async () => {
    await player.playNote(buffer, 'n60');
    const first = lastSource();
    expect(await player.playNote(buffer, 'n60')).toBe('n60');
    expect(first.stopArgs).toEqual([]);
    expect(player.getActiveNotesCount()).toBe(1);
    first.finish(); // a late end of the old source must not remove the new note
    expect(player.getActiveNotesCount()).toBe(1);
  });

  it('fades over 0.05 s on release by default and forgets the note at once', async () => {
    await player.playNote(buffer, 'a', { amplitude: 80 });
    const source = lastSource();
    player.releaseNote('a');
    expect(gainOf(source).gain.events.slice(-3)).toEqual([
      ['cancel', 10],
      ['set', 0, 10],
      ['ramp', 0, 10.05],
    ]);
    expect(source.stopArgs).toEqual([10.05]);
    expect(player.getActiveNotesCount()).toBe(0);
    expect(soundingPreviewCount()).toBe(0);
  });

  it('loops a held note between valid loop points, and ignores invalid ones', async () => {
    await player.playNote(buffer, 'a', { loopEnabled: true, loopStart: 1, loopEnd: 2 });
    expect(lastSource()).toMatchObject({ loop: true, loopStart: 1, loopEnd: 2, startArgs: [0, 0] });
    await player.playNote(buffer, 'b', {
      loopEnabled: true,
      loopStart: 2,
      loopEnd: 1,
      duration: 1,
    });
    expect(lastSource()).toMatchObject({ loop: false, startArgs: [0, 0, 1] });
  });

  it('plays a loop-on-release note straight while held and loops it only in its release', async () => {
    vi.useFakeTimers();
    await player.playNote(buffer, 'a', {
      loopOnRelease: true,
      loopEnabled: true,
      loopStart: 1,
      loopEnd: 2,
      release: 255 / 8,
    });
    const source = lastSource();
    expect(source.loop).toBe(false);
    expect(source.startArgs).toEqual([0, 0]);
    player.releaseNote('a');
    expect(source).toMatchObject({ loop: true, loopStart: 1, loopEnd: 2 });
    expect(player.getActiveNotesCount()).toBe(1);
    vi.advanceTimersByTime(999);
    expect(player.getActiveNotesCount()).toBe(1);
    vi.advanceTimersByTime(1);
    expect(player.getActiveNotesCount()).toBe(0);
    expect(source.stopArgs).toEqual([]);
  });

  it('updates loop points only when start < end', async () => {
    await player.playNote(buffer, 'a', { loopEnabled: true, loopStart: 1, loopEnd: 2 });
    player.updateNoteLoopPoints('a', 3, 3);
    expect(lastSource()).toMatchObject({ loopStart: 1, loopEnd: 2 });
    player.updateNoteLoopPoints('a', -1, 10);
    expect(lastSource()).toMatchObject({ loopStart: 0, loopEnd: 4 });
  });

  it('stops and releases every note', async () => {
    await player.playNote(buffer, 'a');
    await player.playNote(buffer, 'b');
    expect(player.isPlaying()).toBe(true);
    player.releaseAllNotes();
    expect(player.getActiveNotesCount()).toBe(0);
    await player.playNote(buffer, 'c');
    player.stopAllNotes();
    expect(player.getActiveNotesCount()).toBe(0);
    expect(lastSource().stopArgs).toEqual([]);
  });

  it('answers null on a fault', async () => {
    const p = new PreviewPlayer(managerFor(() => new FakeAudioContext({ failWith: 'boom' })));
    expect(await p.playNote(buffer, 'x')).toBeNull();
  });
});

describe('module-wide controls', () => {
  it('act on previews of every player', async () => {
    const other = new PreviewPlayer(manager);
    await player.play(buffer, { playbackRate: 1.5 });
    await other.playNote(buffer, 'n', { playbackRate: 0.5 });
    const [a, b] = context.sources;
    setPreviewTranspose(12);
    expect([a.playbackRate.value, b.playbackRate.value]).toEqual([3, 1]);
    setPreviewTranspose(0);
    expect([a.playbackRate.value, b.playbackRate.value]).toEqual([1.5, 0.5]);
    setPreviewPan(50);
    expect(panOf(a).pan.value).toBe(0.5);
    setPreviewVolume(250);
    expect((gainOf(b).gain as unknown as { value: number }).value).toBe(1);
    stopAllPlayback();
    expect(a.stopArgs).toEqual([]);
    expect(b.stopArgs).toEqual([]);
    expect(soundingPreviewCount()).toBe(0);
  });
});

describe('usePlayback', () => {
  it('stops its voices when the component goes away', async () => {
    const shared = new FakeAudioContext();
    audioContextManager.setUnlockedContext(asContext(shared));
    const { result, unmount } = renderHook(() => usePlayback());
    await act(async () => {
      await result.current.play(buffer);
      await result.current.playNote(buffer, 'k');
    });
    expect(result.current.isPlaying()).toBe(true);
    unmount();
    expect(shared.sources.map((s) => s.stopArgs)).toEqual([[], []]);
  });
});

describe('buffer serialisation', () => {
  it('round-trips channels through plain arrays, leaving missing channels silent', async () => {
    const source = new FakeBuffer(2, 3, 22050);
    source.getChannelData(0).set([0.1, 0.2, 0.3]);
    source.getChannelData(1).set([-1, 0, 1]);
    const stored = serialiseAudioBuffer(asBuffer(source));
    source.getChannelData(0)[0] = 9; // a copy, not a view
    expect(stored).toMatchObject({ numberOfChannels: 2, sampleRate: 22050, length: 3 });
    expect(stored.channelData[0][0]).toBeCloseTo(0.1, 6);
    const restored = await deserialiseAudioBuffer(
      { ...stored, channelData: [stored.channelData[0]] },
      manager,
    );
    expect(Array.from(restored.getChannelData(0))).toEqual(Array.from(stored.channelData[0]));
    expect(Array.from(restored.getChannelData(1))).toEqual([0, 0, 0]);
  });
});
