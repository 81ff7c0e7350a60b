// The capture loop driven through the real session provider with a scripted recorder whose
// captures the test finishes by hand, and a processing step it holds or lets through.
import { act, cleanup, renderHook } from '@testing-library/react';
import { type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingFailure } from '../capture/recordingFailure';
import { AutoSamplerProvider, useAutoSampler } from '../state/AutoSamplerProvider';
import type { AutoSamplerConfig } from '../state/types';
import {
  fakeMidi,
  makeScript,
  useScriptedRecorder,
  type Script,
} from '../testing/scriptedRecorder';
import { useRecordingLoop } from './useRecordingLoop';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AutoSamplerProvider>{children}</AutoSamplerProvider>
);

function start(notes: [number, number, number], extra: Partial<AutoSamplerConfig> = {}) {
  const script = makeScript();
  const { midi, sent } = fakeMidi();
  const view = renderHook(
    () => {
      const session = useAutoSampler();
      const recorder = useScriptedRecorder(script);
      const loop = useRecordingLoop({
        webMidi: midi,
        recorder,
        mapping: 'C4',
        announce: (t) => script.announcements.push(t),
        notify: (_c, title, message) => script.notices.push(`${title}: ${message}`),
        process: (_blob, note) =>
          new Promise((resolve, reject) => {
            const buffer = { duration: 1, length: 10, sampleRate: 22050 } as AudioBuffer;
            const release = () =>
              resolve({ audioBuffer: buffer, wavData: new Uint8Array(4), silent: script.silent });
            script.processed.push({ note, release, fail: (m) => reject(new Error(m)) });
            if (!script.holdProcessing) release();
          }),
      });
      return { session, loop };
    },
    { wrapper },
  );
  const [lowest, highest, interval] = notes;
  act(() =>
    view.result.current.session.dispatch({
      type: 'SET_CONFIG',
      payload: {
        noteRange: { lowest, highest },
        interval,
        audioInputDeviceId: 'mic',
        midiOutputDeviceId: 'out0',
        ...extra,
      },
    }),
  );
  return { script, sent, view, midi };
}

// Lets the loop's awaited work run: promises, and the session store's writes (a finished note
// is shown complete once its save is written), which the in-memory database answers in tasks.
const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) {
      await Promise.resolve();
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      else await new Promise((resolve) => setTimeout(resolve, 0));
    }
  });
const session = (v: ReturnType<typeof start>['view']) => v.result.current.session;
const statuses = (v: ReturnType<typeof start>['view']) =>
  Object.fromEntries([...session(v).state.recordedSamples].map(([n, s]) => [n, s.status]));
async function go(v: ReturnType<typeof start>['view']) {
  act(() => session(v).dispatch({ type: 'START_SESSION' }));
  await flush();
}
async function finishCapture(script: Script, index: number) {
  script.captures[index].resolve();
  await flush();
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the capture loop', () => {
  it('records two notes; the second capture starts while the first is still processing', async () => {
    const { script, sent, view } = start([48, 51, 3]);
    script.holdProcessing = true;
    await go(view);
    expect(script.opens).toBe(1);
    expect(script.captures.map((c) => c.note)).toEqual([48]);
    await finishCapture(script, 0);
    expect(script.captures.map((c) => c.note)).toEqual([48, 51]);
    expect(statuses(view)).toEqual({ 48: 'processing', 51: 'recording' });
    script.processed[0].release();
    await finishCapture(script, 1);
    script.processed[1].release();
    await flush();
    expect(session(view).state.recordingStatus).toBe('complete');
    expect(session(view).isSessionComplete).toBe(true);
    expect(sent).toEqual([
      'open out0',
      'on 48 out0',
      'off 48 out0',
      'open out0',
      'on 51 out0',
      'off 51 out0',
    ]);
    expect(script.cleanups).toBe(1);
    // C3 is told complete once its save is written, which here comes after D#3 was handed over.
    expect(script.announcements).toEqual([
      'Recording note C3, 1 of 2',
      'Processing note C3',
      'Recording note D#3, 2 of 2',
      'Processing note D#3',
      'Completed note C3',
      'Completed note D#3',
      'Recording session complete. 2 samples recorded.',
    ]);
    expect(script.notices).toEqual(['Recording Complete: Successfully recorded 2 samples']);
  });

  it('pause during a capture lets it finish and be processed, then waits for Resume', async () => {
    const { script, view } = start([48, 54, 3]);
    await go(view);
    act(() => view.result.current.loop.pause());
    await finishCapture(script, 0);
    expect(statuses(view)[48]).toBe('complete');
    expect(script.captures).toHaveLength(1);
    act(() => view.result.current.loop.resume());
    await flush();
    expect(script.captures.map((c) => c.note)).toEqual([48, 51]);
  });

  it('pause and resume within one capture start no second capture of that note', async () => {
    const { script, view } = start([48, 51, 3]);
    await go(view);
    act(() => view.result.current.loop.pause());
    act(() => view.result.current.loop.resume());
    await flush();
    expect(script.captures).toHaveLength(1);
    await finishCapture(script, 0);
    expect(script.captures.map((c) => c.note)).toEqual([48, 51]);
  });

  it('stop in the sustain cancels silently, sends the note-off, returns to idle and starts nothing', async () => {
    const { script, sent, view } = start([48, 51, 3]);
    await go(view);
    act(() => view.result.current.loop.stop());
    await flush();
    expect(sent).toEqual(['open out0', 'on 48 out0', 'off 48 out0']);
    expect(session(view).state.recordingStatus).toBe('idle');
    // The cancelled take is lost: its row goes back to pending instead of saying Recording.
    expect(statuses(view)[48]).toBe('pending');
    expect(script.captures).toHaveLength(1);
    expect(script.notices).toEqual(['Recording Stopped: Stopped after 0 of 2 samples']);
    expect(script.notices.some((n) => n.startsWith('Recording Error'))).toBe(false);
  });

  it.each([
    ['after a complete session', true],
    ['after Stop with notes still unrecorded', false],
  ])('a retake %s records only that note and releases the stream', async (_name, complete) => {
    const { script, view } = start([48, 54, 3]);
    await go(view);
    await finishCapture(script, 0);
    if (complete) {
      await finishCapture(script, 1);
      await finishCapture(script, 2);
    } else {
      act(() => view.result.current.loop.stop());
      await flush();
    }
    const before = script.captures.length;
    const cleanupsBefore = script.cleanups;
    act(() => session(view).dispatch({ type: 'RETAKE_SINGLE_NOTE', payload: 48 }));
    await flush();
    expect(script.captures.slice(before).map((c) => c.note)).toEqual([48]);
    await finishCapture(script, before);
    expect(script.captures).toHaveLength(before + 1);
    expect(session(view).state.recordingStatus).toBe('complete');
    expect(session(view).state.isRetaking).toBe(false);
    expect(statuses(view)[48]).toBe('complete');
    expect(script.cleanups).toBe(cleanupsBefore + 1);
    expect(script.notices.at(-1)).toBe('Retake Complete: Successfully re-recorded C3');
  });

  it('a capture that never returns is ended by the watchdog after 30 s', async () => {
    vi.useFakeTimers();
    const { script, view } = start([48, 51, 3]);
    await go(view);
    await act(() => vi.advanceTimersByTimeAsync(29_999));
    expect(session(view).state.recordingStatus).toBe('recording');
    await act(() => vi.advanceTimersByTimeAsync(1));
    await flush();
    expect(session(view).state.recordingStatus).toBe('error');
    expect(session(view).state.error).toBe('Recording timeout - took too long to complete');
    expect(session(view).state.recordedSamples.get(48)?.error).toBe(
      'Recording timeout - took too long to complete',
    );
    expect(script.notices).toEqual(['Recording Timeout: Recording of note C3 exceeded 30 seconds']);
    expect(script.captures[0].settled).toBe(true);
  });

  it('a lost MIDI output ends in the error view; the notes recorded before keep their results', async () => {
    const { script, view } = start([48, 51, 3]);
    await go(view);
    await finishCapture(script, 0);
    script.captures[1].reject(
      new RecordingFailure(
        'midi-output-gone',
        'MIDI output disconnected during recording. Please reconnect and try again.',
      ),
    );
    await flush();
    expect(session(view).state.recordingStatus).toBe('error');
    expect(session(view).state.error).toBe(
      'MIDI output disconnected during recording. Please reconnect and try again.',
    );
    expect(statuses(view)).toEqual({ 48: 'complete', 51: 'error' });
    expect(script.notices).toContain(
      'MIDI Output Disconnected: MIDI output disconnected during recording. Please reconnect and try again.',
    );
    expect(script.captures).toHaveLength(2);
  });

  it('a failed capture marks its note and moves on; a failed last note completes the session', async () => {
    const { script, view } = start([48, 54, 3]);
    await go(view);
    script.captures[0].reject(new RecordingFailure('recorder', 'MediaRecorder error: boom'));
    await flush();
    expect(script.notices[0]).toBe(
      'Recording Error: Failed to record C3: MediaRecorder failed. Your browser may not support the selected audio format.',
    );
    expect(script.captures.map((c) => c.note)).toEqual([48, 51]);
    await finishCapture(script, 1);
    script.holdProcessing = true;
    await finishCapture(script, 2);
    script.processed.at(-1)!.fail('Failed to decode audio blob: bad');
    await flush();
    expect(statuses(view)).toEqual({ 48: 'error', 51: 'complete', 54: 'error' });
    expect(session(view).state.recordingStatus).toBe('complete');
    expect(session(view).isSessionComplete).toBe(false);
    expect(script.notices.at(-1)).toBe(
      'Recording Finished: Recorded 1 of 3 samples. Retake the other notes from the list below.',
    );
  });

  it('refuses to start without MIDI, and aborts when the input cannot be opened', async () => {
    const { view, script, midi } = start([48, 51, 3]);
    (midi.state as { devices: unknown[] }).devices = [];
    await go(view);
    expect(session(view).state.error).toBe(
      'No MIDI output devices found. Please connect a MIDI device.',
    );
    expect(script.captures).toHaveLength(0);

    const second = start([48, 51, 3]);
    second.script.openResult = false;
    await go(second.view);
    expect(session(second.view).state.error).toBe(
      'Failed to initialize audio stream. Please check your audio input device.',
    );
    expect(second.script.notices).toEqual([
      'Audio Stream Error: Failed to initialize audio stream. Recording stopped.',
    ]);
  });

  it('refuses a velocity outside 1-127 before anything is sent', async () => {
    const { view, script, sent } = start([48, 51, 3], { velocity: 0 });
    await go(view);
    expect(sent).toEqual([]);
    expect(script.notices[0]).toBe(
      'Recording Error: Failed to record C3: Invalid MIDI velocity: 0. Must be 1-127.',
    );
  });
});

describe('how a session ends', () => {
  it('a session that heard nothing ends without success words, each note named silent', async () => {
    const { script, view } = start([48, 54, 3]);
    script.silent = true;
    await go(view);
    for (let i = 0; i < 3; i++) await finishCapture(script, i);
    expect(statuses(view)).toEqual({ 48: 'silent', 51: 'silent', 54: 'silent' });
    expect(session(view).completedSamples).toBe(0);
    expect(session(view).state.recordedSamples.get(48)).toMatchObject({
      audioBuffer: null,
      wavData: null,
    });
    expect(script.notices).toEqual([
      'Nothing Recorded: No sound reached the audio input on any of the 3 notes: check the audio input and its level, then record again.',
    ]);
    expect(script.announcements).toContain('Nothing recorded for note C3: check the audio input');
    expect(script.announcements.join('\n')).not.toMatch(/complete|Successfully/i);
  });

  it('one silent note among three: the session says how many were kept and which heard nothing', async () => {
    const { script, view } = start([48, 54, 3]);
    await go(view);
    await finishCapture(script, 0);
    script.silent = true;
    await finishCapture(script, 1);
    script.silent = false;
    await finishCapture(script, 2);
    expect(statuses(view)).toEqual({ 48: 'complete', 51: 'silent', 54: 'complete' });
    expect(script.notices).toEqual([
      'Recording Finished: Recorded 2 of 3 samples. 1 note recorded nothing: check the audio input. Retake the other notes from the list below.',
    ]);
    // Retaken with sound, the session is whole again.
    act(() => session(view).dispatch({ type: 'RETAKE_SINGLE_NOTE', payload: 51 }));
    await flush();
    await finishCapture(script, 3);
    expect(session(view).isSessionComplete).toBe(true);
  });

  it('a continued session records only its missing notes and then ends complete', async () => {
    const { script, view } = start([48, 54, 3]);
    await go(view);
    await finishCapture(script, 0);
    act(() => view.result.current.loop.stop());
    await flush();
    act(() => session(view).dispatch({ type: 'CONTINUE_SESSION' }));
    await flush();
    await finishCapture(script, 2);
    await finishCapture(script, 3);
    expect(script.captures.map((c) => c.note)).toEqual([48, 51, 51, 54]);
    expect(statuses(view)).toEqual({ 48: 'complete', 51: 'complete', 54: 'complete' });
    expect(session(view).isSessionComplete).toBe(true);
    expect(script.notices.at(-1)).toBe('Recording Complete: Successfully recorded 3 samples');
  });
});

describe('a finished note and the saved session', () => {
  // Each write of the session store, and when it is done; and each render's rows, in one log.
  function watchSaves(log: string[]) {
    const put = IDBObjectStore.prototype.put;
    return vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (
      this: IDBObjectStore,
      ...args: Parameters<IDBObjectStore['put']>
    ) {
      const request = put.apply(this, args);
      const samples = (args[0] as { state?: { samples?: RecordedSampleLike[] } }).state?.samples;
      const held = samples?.filter((s) => s.status === 'complete').map((s) => s.midiNote) ?? [];
      this.transaction.addEventListener('complete', () => log.push(`saved ${held.join(',')}`));
      return request;
    });
  }
  type RecordedSampleLike = { midiNote: number; status: string };

  it('is shown complete only once a save holding it is written', async () => {
    const log: string[] = [];
    const spy = watchSaves(log);
    const { script, view } = start([48, 54, 3]);
    await go(view);
    let shown = false;
    view.rerender();
    const seen = () => {
      if (!shown && statuses(view)[48] === 'complete') {
        shown = true;
        log.push('shown 48');
      }
    };
    script.captures[0].resolve();
    for (let i = 0; i < 20 && !shown; i++) {
      await act(async () => {
        await Promise.resolve();
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      seen();
    }
    spy.mockRestore();
    expect(shown).toBe(true);
    const shownAt = log.indexOf('shown 48');
    expect(log.slice(0, shownAt).some((line) => line.startsWith('saved 48'))).toBe(true);
  });
});
