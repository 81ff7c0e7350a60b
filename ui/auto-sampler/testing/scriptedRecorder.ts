// Test doubles for the capture loop: a recorder whose captures the test finishes by hand
// (each capture sends its note-on at once and its note-off when it settles) and a Web MIDI
// view with one or more outputs that records every send.
import { useMemo, useState } from 'react';
import { vi } from 'vitest';
import {
  RecordingCancelledError,
  type RecordingPhase,
  type SendNote,
} from '../capture/audioRecorder';
import type { WebMidiApi } from '../../midi-input';
import type { LoopRecorder } from '../recording/useRecorderInput';

export interface Capture {
  note: number;
  on: SendNote;
  off: SendNote;
  settled: boolean;
  resolve(): void;
  reject(error: Error): void;
}

export function makeScript() {
  return {
    captures: [] as Capture[],
    opens: 0,
    cleanups: 0,
    openResult: true,
    processed: [] as { note: number; release(): void; fail(message: string): void }[],
    holdProcessing: false,
    /** Whether the processing of each take finds nothing above the threshold. */
    silent: false,
    /** The phase the recorder reports, and the level monitor the loop set up, if any. */
    phase: 'idle' as RecordingPhase,
    levelMonitor: null as ((level: number) => void) | null,
    announcements: [] as string[],
    notices: [] as string[],
    opened() {
      this.opens++;
      return this.openResult;
    },
    monitorLevels(callback: ((level: number) => void) | null) {
      this.levelMonitor = callback;
    },
    released() {
      this.cleanups++;
      for (const c of this.captures) if (!c.settled) c.reject(new RecordingCancelledError());
    },
  };
}
export type Script = ReturnType<typeof makeScript>;

export function useScriptedRecorder(script: Script): LoopRecorder {
  const [isInitialized, setInitialized] = useState(false);
  return useMemo(
    () => ({
      get state() {
        return { isInitialized, currentPhase: script.phase };
      },
      async initializeAudioStream() {
        const ok = script.opened();
        if (ok) setInitialized(true);
        return ok;
      },
      recordNote(
        note: number,
        velocity: number,
        channel: number,
        _t: unknown,
        on: SendNote,
        off: SendNote,
      ) {
        return new Promise<Blob>((resolve, reject) => {
          const capture: Capture = {
            note,
            on,
            off,
            settled: false,
            resolve: () => {
              capture.settled = true;
              off(note, 0, channel);
              resolve(new Blob([String(note)]));
            },
            reject: (error) => {
              capture.settled = true;
              off(note, 0, channel);
              reject(error);
            },
          };
          on(note, velocity, channel);
          script.captures.push(capture);
        });
      },
      cleanupResources() {
        setInitialized(false);
        script.released();
      },
      setupLevelMonitor(callback: (level: number) => void) {
        script.monitorLevels(callback);
      },
      stopLevelMonitor() {
        script.monitorLevels(null);
      },
      setMonitorEnabled() {},
    }),
    [isInitialized, script],
  );
}

export function fakeMidi(outputs = 1) {
  const sent: string[] = [];
  const midi = {
    state: {
      isSupported: true,
      isInitialized: true,
      isConnecting: false,
      error: null,
      devices: Array.from({ length: outputs }, (_, i) => ({
        id: `out${i}`,
        name: 'Synth',
        manufacturer: '',
        type: 'output' as const,
        state: 'connected' as const,
      })),
    },
    openOutput: vi.fn(async (id: string) => {
      sent.push(`open ${id}`);
      return true;
    }),
    sendNoteOn: vi.fn((n: number, _v?: number, _c?: number, id?: string) => {
      sent.push(`on ${n} ${id}`);
      return true;
    }),
    sendNoteOff: vi.fn((n: number, _v?: number, _c?: number, id?: string) => {
      sent.push(`off ${n} ${id}`);
      return true;
    }),
  } as unknown as WebMidiApi;
  return { midi, sent };
}
