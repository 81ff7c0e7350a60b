import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { audioContextManager, buildDeviceSampleWav, parseWavFile } from '../../audio';
import {
  BROWSER_PREFERENCES_KEY,
  clearSessionLogForTests,
  getSessionLogEntries,
  loadPreferences,
  shellIntegrations,
  SessionRestoreError,
  type RecoverableSession,
} from '../../core';
import { AutoSamplerProvider, useAutoSampler } from './AutoSamplerProvider';
import { DEFAULT_AUTO_SAMPLER_CONFIG as DEFAULTS } from './types';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AutoSamplerProvider>{children}</AutoSamplerProvider>
);
const storePrefs = (values: Record<string, unknown>) =>
  localStorage.setItem(BROWSER_PREFERENCES_KEY, JSON.stringify(values));
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
const logLines = () => getSessionLogEntries().map((e) => e.message);

beforeEach(() => {
  localStorage.clear();
  clearSessionLogForTests();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('preferences', () => {
  const processingDefaults = {
    autoSamplerNormalizeEnabled: true,
    autoSamplerNormalizeLevel: -6,
    autoSamplerTrimSilenceEnabled: true,
    autoSamplerTrimSilenceThreshold: -60,
    autoSamplerOutputSampleRate: 22050,
    autoSamplerOutputChannels: 1,
    autoSamplerInputGain: 1,
  };
  const cases: [string, Record<string, unknown>, Partial<typeof DEFAULTS>][] = [
    [
      'stored processing defaults keep the configuration own defaults',
      processingDefaults,
      { normalizeLevel: 0, inputGain: 1.4125375446227544, trimSilenceThreshold: -60 },
    ],
    [
      'one changed processing value brings all seven stored values',
      { ...processingDefaults, autoSamplerTrimSilenceThreshold: -50 },
      { trimSilenceThreshold: -50, normalizeLevel: -6, inputGain: 1 },
    ],
    [
      'device defaults dispatch nothing',
      { autoSamplerMidiChannel: 1, autoSamplerVelocity: 100 },
      { audioInputDeviceId: null, midiOutputDeviceId: null, midiChannel: 1, velocity: 100 },
    ],
    [
      'channel 2 alone applies all four device values',
      { autoSamplerMidiChannel: 2 },
      { audioInputDeviceId: null, midiOutputDeviceId: null, midiChannel: 2, velocity: 100 },
    ],
    [
      'stored devices come back',
      {
        autoSamplerAudioInputDeviceId: 'mic',
        autoSamplerMidiOutputDeviceId: 'synth',
        autoSamplerVelocity: 90,
      },
      { audioInputDeviceId: 'mic', midiOutputDeviceId: 'synth', velocity: 90 },
    ],
  ];
  it.each(cases)('%s', async (_name, stored, expected) => {
    storePrefs(stored);
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    expect(result.current.state.config).toMatchObject(expected);
  });

  it('writes every change of a group back at once', async () => {
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    act(() => result.current.dispatch({ type: 'SET_MIDI_OUTPUT_DEVICE', payload: 'synth' }));
    act(() => result.current.dispatch({ type: 'SET_NORMALIZE_LEVEL', payload: -3 }));
    await settle();
    const prefs = await loadPreferences();
    expect(prefs.autoSamplerMidiOutputDeviceId).toBe('synth');
    expect(prefs.autoSamplerNormalizeLevel).toBe(-3);
    // The rest of the group is written as the configuration holds it.
    expect(prefs.autoSamplerInputGain).toBe(DEFAULTS.inputGain);
  });
});

describe('derived values', () => {
  it('refuses a start while recording even with a valid configuration', async () => {
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    expect(result.current.configValidationError).toBe('Please select an audio input device');
    act(() =>
      result.current.dispatch({
        type: 'SET_CONFIG',
        payload: { audioInputDeviceId: 'mic', midiOutputDeviceId: 'synth' },
      }),
    );
    expect(result.current.canStartSession).toBe(true);
    act(() => result.current.dispatch({ type: 'START_SESSION' }));
    expect([result.current.canStartSession, result.current.configValidationError]).toEqual([
      false,
      null,
    ]);
    expect(() => renderHook(() => useAutoSampler())).toThrow(
      'useAutoSampler must be used within AutoSamplerProvider',
    );
  });
});

describe('saving and recovery', () => {
  function sampleWav(frames: number, rootNote: number) {
    const pcm = new Uint8Array(frames * 2);
    for (let i = 0; i < frames; i++) pcm[i * 2 + 1] = i % 2 ? 0x10 : 0xf0;
    return buildDeviceSampleWav(pcm, {
      sampleRate: 22050,
      tngeMetadata: { 'sound.rootnote': rootNote },
    });
  }

  // Decodes like the shared context would, from the WAV header alone: enough to see that
  // exactly the stored bytes arrive, whatever view they were stored in.
  function decodeFromHeader() {
    const seen: Uint8Array[] = [];
    vi.spyOn(audioContextManager, 'decodeAudioData').mockImplementation(async (bytes) => {
      const copy = new Uint8Array(bytes as ArrayBuffer);
      seen.push(copy);
      const header = parseWavFile(copy);
      if (!header) throw new Error('Unable to decode audio data');
      const frames = (header.dataEnd - header.dataStart) / 2;
      return { duration: frames / header.sampleRate, length: frames } as AudioBuffer;
    });
    return seen;
  }

  it('saves a running session and brings it back with its audio decoded from the WAV bytes', async () => {
    const seen = decodeFromHeader();
    const first = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    const api = () => first.result.current;
    act(() =>
      api().dispatch({
        type: 'SET_CONFIG',
        payload: {
          audioInputDeviceId: 'mic',
          midiOutputDeviceId: 'synth',
          noteRange: { lowest: 60, highest: 66 },
        },
      }),
    );
    act(() => api().dispatch({ type: 'START_SESSION' }));
    await settle();
    const wav60 = sampleWav(2205, 60);
    // Stored as a view into a larger buffer: only the bytes it covers count.
    const padded = new Uint8Array(wav60.length + 16);
    padded.set(wav60, 8);
    const view = padded.subarray(8, 8 + wav60.length);
    act(() =>
      api().dispatch({
        type: 'PROCESS_SAMPLE_COMPLETE',
        payload: { midiNote: 60, audioBuffer: { duration: 0.1 } as AudioBuffer, wavData: view },
      }),
    );
    act(() =>
      api().dispatch({
        type: 'PROCESS_SAMPLE_ERROR',
        payload: { midiNote: 63, error: 'Recording timeout - took too long to complete' },
      }),
    );
    act(() => api().dispatch({ type: 'ABORT_SESSION', payload: 'stopped' }));
    await settle();

    const finding = await api().checkForRecoverableSession();
    if (!finding?.ok) throw new Error(`not offered whole: ${JSON.stringify(finding)}`);
    const session = finding.session;
    expect(session.metadata).toMatchObject({
      type: 'autosampler',
      itemCount: 1,
      lastAction: 'Recorded 1 of 3 samples',
    });
    const stored = session!.state as {
      samples: { audioBuffer: unknown; blob: unknown; status: string }[];
    };
    expect(stored.samples.map((s) => [s.status, s.audioBuffer, s.blob])).toEqual([
      ['complete', null, null],
      ['error', null, null],
      ['pending', null, null],
    ]);
    expect(shellIntegrations.recoverableTools.autosampler).toBeDefined();
    first.unmount();

    const second = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    await act(() => second.result.current.recoverSession(session!));
    const state = second.result.current.state;
    expect(state.recordingStatus).toBe('idle');
    expect(second.result.current.isSessionComplete).toBe(false);
    expect(seen).toHaveLength(1);
    expect([...seen[0]]).toEqual([...wav60]);
    expect(state.recordedSamples.get(60)).toMatchObject({ status: 'complete', duration: 0.1 });
    expect(state.recordedSamples.get(63)).toMatchObject({ status: 'error', audioBuffer: null });
  });

  const record = (type: string, samples: unknown[]) =>
    ({
      metadata: {
        id: `${type}-1`,
        type,
        createdAt: 1,
        updatedAt: 1,
        lastAction: '',
        itemCount: 0,
      },
      state: {
        config: { ...DEFAULTS, velocity: 77 },
        samples,
        recordingState: { currentNoteIndex: 0, isRecording: false, recordingStatus: 'idle' },
        progress: { completedSamples: 0, totalNotes: 2 },
      },
    }) as unknown as RecoverableSession;
  const sample = (midiNote: number, status: string, wavData: unknown) => ({
    midiNote,
    status,
    wavData,
    audioBuffer: null,
    blob: null,
  });

  it('restores a record whole, bytes in any stored form, and ignores records of other tools', async () => {
    const seen = decodeFromHeader();
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    await act(() => result.current.recoverSession(record('multisample', [])));
    expect(result.current.state.config.velocity).toBe(100);

    const good = sampleWav(100, 62);
    await act(() =>
      result.current.recoverSession(
        record('autosampler', [
          sample(57, 'pending', null),
          sample(60, 'complete', good),
          sample(62, 'complete', good.buffer),
        ]),
      ),
    );
    expect(result.current.state.config.velocity).toBe(77);
    expect(seen.map((bytes) => bytes.length)).toEqual([good.length, good.length]);
    const restored = [...result.current.state.recordedSamples.values()].filter(
      (s) => s.audioBuffer,
    );
    expect(restored.map((s) => s.midiNote)).toEqual([60, 62]);
  });

  it.each([
    [
      'a note out of range',
      sample(200, 'complete', Uint8Array.of(1)),
      'field "midiNote" holds the number 200',
    ],
    [
      'bytes written as text',
      sample(51, 'complete', 'not bytes'),
      'field "wavData" holds the text "not bytes" where the bytes of a WAV file belongs',
    ],
    [
      'a complete sample without its file',
      sample(48, 'complete', null),
      'field "wavData" holds null where the WAV file of a complete sample belongs',
    ],
    [
      'a file that does not decode',
      sample(54, 'complete', Uint8Array.of(1, 2, 3)),
      'the recording of note 54 does not decode',
    ],
  ])('restores nothing of a record with %s, and names it', async (_, bad, named) => {
    decodeFromHeader();
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    const good = sampleWav(100, 62);
    let failure: unknown = null;
    await act(() =>
      result.current
        .recoverSession(record('autosampler', [sample(62, 'complete', good), bad]))
        .catch((error: unknown) => {
          failure = error;
        }),
    );
    expect(failure).toBeInstanceOf(SessionRestoreError);
    expect((failure as Error).message).toContain(named);
    expect(result.current.state.config.velocity).toBe(100);
    expect(result.current.state.recordedSamples.size).toBe(0);
  });

  it('logs an aborted session error once with the note and index', async () => {
    const { result } = renderHook(() => useAutoSampler(), { wrapper });
    await settle();
    act(() =>
      result.current.dispatch({
        type: 'SET_CONFIG',
        payload: { audioInputDeviceId: 'mic', midiOutputDeviceId: 'synth' },
      }),
    );
    act(() => result.current.dispatch({ type: 'START_SESSION' }));
    for (const midiNote of [48, 51, 54])
      act(() =>
        result.current.dispatch({
          type: 'RECORD_NOTE_COMPLETE',
          payload: { midiNote, blob: new Blob() },
        }),
      );
    act(() =>
      result.current.dispatch({
        type: 'ABORT_SESSION',
        payload: 'Recording timeout - took too long to complete',
      }),
    );
    act(() => result.current.dispatch({ type: 'SET_AUDIO_LEVEL', payload: 0.3 }));
    await waitFor(() =>
      expect(logLines().filter((l) => l.startsWith('Auto-Sampler error'))).toEqual([
        'Auto-Sampler error: Recording timeout - took too long to complete (note=null, index=3)',
      ]),
    );
    expect(logLines()).toContain('Auto-Sampler started: 8 notes, interval=3');
  });
});
