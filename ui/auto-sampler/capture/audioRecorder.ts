// Captures one note at a time: opens the chosen input with a small graph for the meter and the
// optional monitor, and records each note with MediaRecorder while it plays the note through
// the caller's note-on and note-off. Every stream set-up or release starts a new generation
// that cancels a capture still running, and a note that was started is always stopped.
import { audioContextManager } from '../../audio';
import { errorText } from '../../core';
import { describeMediaError } from '../inputs/mediaErrors';
import {
  audioConstraints,
  createLevelAnalyser,
  disconnectQuietly,
  isLoopbackInput,
  stopTracks,
} from '../inputs/audioStream';
import { RecordingFailure } from './recordingFailure';

export type RecordingPhase = 'idle' | 'pre-roll' | 'recording' | 'post-note';

export interface AudioRecorderState {
  isInitialized: boolean;
  isRecording: boolean;
  error: string | null;
  errorName: string | null;
  currentPhase: RecordingPhase;
}

export const INITIAL_RECORDER_STATE: AudioRecorderState = {
  isInitialized: false,
  isRecording: false,
  error: null,
  errorName: null,
  currentPhase: 'idle',
};

export interface NoteTiming {
  preRollTime: number;
  sustainTime: number;
  postNoteTime: number;
}

export type SendNote = (midiNote: number, velocity: number, channel: number) => boolean;

export class RecordingCancelledError extends Error {
  constructor() {
    super('Recording cancelled');
    this.name = 'RecordingCancelledError';
  }
}

export const isRecordingCancelled = (error: unknown): error is RecordingCancelledError =>
  error instanceof RecordingCancelledError;

export const MIME_PREFERENCE = [
  'audio/webm;codecs=opus',
  'audio/webm',
  'audio/ogg;codecs=opus',
  'audio/mp4',
];
export const RECORDER_BITS_PER_SECOND = 128_000;
export const RECORDER_START_TIMEOUT_MS = 5_000;
export const LEVEL_INTERVAL_MS = 50;

export function pickMimeType(): string | undefined {
  if (typeof MediaRecorder === 'undefined' || !MediaRecorder.isTypeSupported) return undefined;
  return MIME_PREFERENCE.find((type) => MediaRecorder.isTypeSupported(type));
}

function createRecorder(stream: MediaStream, mimeType: string | undefined): MediaRecorder {
  try {
    return new MediaRecorder(stream, {
      ...(mimeType ? { mimeType } : {}),
      audioBitsPerSecond: RECORDER_BITS_PER_SECOND,
    });
  } catch {
    try {
      return new MediaRecorder(stream, { audioBitsPerSecond: RECORDER_BITS_PER_SECOND });
    } catch {
      throw new RecordingFailure('recorder', 'MediaRecorder not supported by this browser');
    }
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface PendingNoteOff {
  midiNote: number;
  channel: number;
  sendNoteOff: SendNote;
}

interface Graph {
  context: AudioContext;
  source: MediaStreamAudioSourceNode;
  inputGain: GainNode;
  analyser: AnalyserNode;
  keepAlive: GainNode;
  monitor: GainNode;
  /** What the graph was built with, so it can be built again on a new context. */
  gain: number;
  monitorOn: boolean;
}

/**
 * The meter and monitor graph of one stream on one context. The gain scales the meter only;
 * the recorder takes the unscaled stream. A silent path to the output keeps the context
 * processing the source.
 */
function buildGraph(
  context: AudioContext,
  stream: MediaStream,
  gain: number,
  monitorOn: boolean,
): Graph {
  const source = context.createMediaStreamSource(stream);
  const inputGain = context.createGain();
  inputGain.gain.setValueAtTime(gain, context.currentTime);
  const analyser = createLevelAnalyser(context);
  source.connect(inputGain);
  inputGain.connect(analyser);
  const keepAlive = context.createGain();
  keepAlive.gain.value = 0;
  source.connect(keepAlive);
  keepAlive.connect(context.destination);
  const monitor = context.createGain();
  monitor.gain.value = monitorOn ? 1 : 0;
  source.connect(monitor);
  monitor.connect(context.destination);
  return { context, source, inputGain, analyser, keepAlive, monitor, gain, monitorOn };
}

export class AudioRecorderEngine {
  private stream: MediaStream | null = null;
  private graph: Graph | null = null;
  private recorder: MediaRecorder | null = null;
  private generation = 0;
  private pendingNoteOff: PendingNoteOff | null = null;
  private levelFrame: number | null = null;
  private levelCallback: ((level: number) => void) | null = null;
  private levelLoopRunning = false;
  private looseSource: MediaStreamAudioSourceNode | null = null;
  private looseAnalyser: AnalyserNode | null = null;
  /** Stops following replacements of the shared audio context. */
  private following: (() => void) | null = null;
  state: AudioRecorderState = INITIAL_RECORDER_STATE;

  constructor(private readonly onChange: (state: AudioRecorderState) => void = () => {}) {}

  private publish(change: Partial<AudioRecorderState>): void {
    this.state = { ...this.state, ...change };
    this.onChange(this.state);
  }

  /** Sends the note-off still owed, at most once; a lost output is only logged. */
  private sendPendingNoteOff(): void {
    const pending = this.pendingNoteOff;
    this.pendingNoteOff = null;
    if (!pending) return;
    try {
      if (!pending.sendNoteOff(pending.midiNote, 0, pending.channel))
        console.warn('MIDI Note Off did not reach the device (output may have disconnected).');
    } catch (error) {
      console.warn('Failed to send MIDI Note Off:', error);
    }
  }

  private tearDownGraph(): void {
    const g = this.graph;
    if (g) disconnectQuietly(g.source, g.inputGain, g.keepAlive, g.monitor);
    this.graph = null;
    stopTracks(this.stream);
    this.stream = null;
  }

  /**
   * The shared context is replaced on the first click or key press of the session and after
   * an output fault, and the old one is closed: the meter's and monitor's nodes move to the
   * new one, or the meter would freeze. The recorder itself takes the stream, not the graph.
   */
  private moveTo(context: AudioContext): void {
    const stream = this.stream;
    if (!stream) return;
    try {
      const g = this.graph;
      if (g && g.context !== context) {
        disconnectQuietly(g.source, g.inputGain, g.keepAlive, g.monitor);
        this.graph = buildGraph(context, stream, g.gain, g.monitorOn);
      }
      if (this.looseSource) {
        disconnectQuietly(this.looseSource, this.looseAnalyser);
        this.looseSource = context.createMediaStreamSource(stream);
        this.looseAnalyser = createLevelAnalyser(context);
        this.looseSource.connect(this.looseAnalyser);
      }
      if (context.state === 'suspended') void context.resume().catch(() => undefined);
    } catch (error) {
      console.error('Failed to move the input to the new audio context:', error);
      this.publish({ error: 'Failed to setup audio level monitoring' });
    }
  }

  async initializeAudioStream(deviceId: string, gain = 1): Promise<boolean> {
    const mine = ++this.generation;
    this.sendPendingNoteOff();
    this.tearDownGraph();
    let stream: MediaStream | null = null;
    try {
      const loopback = await isLoopbackInput(deviceId);
      if (this.generation !== mine) return false;
      stream = await navigator.mediaDevices.getUserMedia(audioConstraints(deviceId, loopback));
      if (this.generation !== mine) {
        stopTracks(stream);
        return false;
      }
      this.stream = stream;
      const context = await audioContextManager.getAudioContext();
      const overtaken = () => {
        if (this.generation === mine) return false;
        stopTracks(stream);
        if (this.stream === stream) this.stream = null;
        return true;
      };
      if (overtaken()) return false;
      if (context.state === 'suspended') {
        await context.resume();
        if (overtaken()) return false;
      }
      this.graph = buildGraph(context, stream, gain, false);
      this.following ??= audioContextManager.onContextReplaced((next) => this.moveTo(next));
      this.publish({ isInitialized: true, error: null, errorName: null, currentPhase: 'idle' });
      return true;
    } catch (error) {
      stopTracks(stream);
      if (this.stream === stream) this.stream = null;
      const info = describeMediaError(error);
      this.publish({
        isInitialized: false,
        error: info.body,
        errorName: info.errorName,
        currentPhase: 'idle',
      });
      return false;
    }
  }

  async recordNote(
    midiNote: number,
    velocity: number,
    channel: number,
    timing: NoteTiming,
    sendNoteOn: SendNote,
    sendNoteOff: SendNote,
  ): Promise<Blob> {
    if (!this.stream) throw new RecordingFailure('audio-stream', 'Audio stream not initialized');
    const mine = this.generation;
    const cancelled = () => this.generation !== mine || !this.stream;
    this.publish({ isRecording: true, error: null });
    try {
      const mimeType = pickMimeType();
      const recorder = createRecorder(this.stream, mimeType);
      this.recorder = recorder;
      const chunks: Blob[] = [];
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) chunks.push(event.data);
      };
      // Armed before any wait, so a start or a failure is never missed; a failure is only
      // looked at once the note's timing has run out.
      let started = false;
      let stoppedUnstarted = false;
      let failure: Error | null = null;
      let settle!: { resolve: (blob: Blob) => void; reject: (error: Error) => void };
      const result = new Promise<Blob>((resolve, reject) => (settle = { resolve, reject }));
      recorder.onstart = () => {
        started = true;
      };
      const startTimer = setTimeout(() => {
        if (started) return;
        failure ??= new RecordingFailure(
          'recorder',
          'MediaRecorder failed to start within timeout',
        );
        if (stoppedUnstarted) settle.reject(failure);
      }, RECORDER_START_TIMEOUT_MS);
      recorder.onstop = () => {
        if (failure) {
          clearTimeout(startTimer);
          settle.reject(failure);
        } else if (!started) {
          // A recorder that never reported its start fails once its start time is up.
          stoppedUnstarted = true;
        } else {
          clearTimeout(startTimer);
          settle.resolve(new Blob(chunks, { type: mimeType ?? 'audio/webm' }));
        }
      };
      recorder.onerror = (event) => {
        const detail = (event as Event & { error?: { message?: string } }).error;
        failure ??= new RecordingFailure(
          'recorder',
          `MediaRecorder error: ${detail?.message ?? String(detail ?? event.type)}`,
        );
      };
      result.catch(() => undefined);

      this.publish({ currentPhase: 'pre-roll' });
      await wait(timing.preRollTime);
      if (cancelled()) throw new RecordingCancelledError();

      let on: boolean;
      try {
        on = sendNoteOn(midiNote, velocity, channel);
      } catch (error) {
        throw new RecordingFailure(
          'midi',
          `MIDI device error: ${error instanceof Error ? errorText(error, 'Failed to send Note On') : 'Failed to send Note On'}`,
        );
      }
      if (!on)
        throw new RecordingFailure(
          'midi-output-gone',
          'MIDI output disconnected during recording. Please reconnect and try again.',
        );
      this.pendingNoteOff = { midiNote, channel, sendNoteOff };
      this.publish({ currentPhase: 'recording' });
      recorder.start();
      await wait(timing.sustainTime);
      this.sendPendingNoteOff();
      if (cancelled()) throw new RecordingCancelledError();

      this.publish({ currentPhase: 'post-note' });
      await wait(timing.postNoteTime);
      if (cancelled()) throw new RecordingCancelledError();

      if (recorder.state !== 'inactive') recorder.stop();
      else recorder.onstop?.(new Event('stop'));
      const blob = await result;
      if (cancelled()) throw new RecordingCancelledError();
      this.publish({ isRecording: false, currentPhase: 'idle' });
      return blob;
    } catch (error) {
      this.sendPendingNoteOff();
      if (isRecordingCancelled(error)) {
        this.publish({ isRecording: false, currentPhase: 'idle' });
      } else {
        const hasName = error instanceof Error && error.name !== 'Error';
        const info = hasName ? describeMediaError(error) : null;
        this.publish({
          isRecording: false,
          currentPhase: 'idle',
          error: info ? info.body : error instanceof Error ? error.message : String(error),
          errorName: info ? info.errorName : null,
        });
      }
      throw error;
    } finally {
      if (this.recorder && this.generation === mine) this.recorder = null;
    }
  }

  setupLevelMonitor(callback: (level: number) => void): void {
    if (!this.stream) return;
    if (this.levelLoopRunning) {
      this.levelCallback = callback;
      return;
    }
    try {
      let analyser = this.graph?.analyser ?? null;
      if (!analyser) {
        const context = audioContextManager.getContextSync();
        if (!context) throw new Error('No audio context for the level monitor');
        this.looseSource = context.createMediaStreamSource(this.stream);
        analyser = createLevelAnalyser(context);
        this.looseSource.connect(analyser);
        this.looseAnalyser = analyser;
      }
      this.levelCallback = callback;
      this.levelLoopRunning = true;
      const data = new Uint8Array(analyser.fftSize);
      let last = 0;
      const tick = (now: number) => {
        const current = this.graph?.analyser ?? this.looseAnalyser;
        if (!this.levelCallback || !current) {
          this.levelLoopRunning = false;
          this.levelFrame = null;
          return;
        }
        if (now - last >= LEVEL_INTERVAL_MS) {
          last = now;
          current.getByteTimeDomainData(data);
          let peak = 0;
          for (const b of data) peak = Math.max(peak, Math.abs(b - 128) / 128);
          this.levelCallback(peak);
        }
        this.levelFrame = requestAnimationFrame(tick);
      };
      this.levelFrame = requestAnimationFrame(tick);
    } catch (error) {
      console.error('Failed to setup level monitor:', error);
      this.publish({ error: 'Failed to setup audio level monitoring' });
    }
  }

  stopLevelMonitor(): void {
    if (this.levelFrame !== null) cancelAnimationFrame(this.levelFrame);
    this.levelFrame = null;
    this.levelLoopRunning = false;
    this.levelCallback = null;
    if (!this.graph?.inputGain) {
      disconnectQuietly(this.looseSource, this.looseAnalyser);
      this.looseSource = null;
      this.looseAnalyser = null;
    }
  }

  setMonitorEnabled(on: boolean): void {
    const g = this.graph;
    if (!g) return;
    g.monitorOn = on;
    try {
      g.monitor.gain.setValueAtTime(on ? 1 : 0, g.context.currentTime);
    } catch {
      g.monitor.gain.value = on ? 1 : 0;
    }
  }

  cleanupResources(): void {
    this.generation++;
    this.sendPendingNoteOff();
    if (this.levelFrame !== null) cancelAnimationFrame(this.levelFrame);
    this.levelFrame = null;
    this.levelLoopRunning = false;
    const g = this.graph;
    if (g) disconnectQuietly(g.keepAlive, g.monitor, g.inputGain, g.source);
    disconnectQuietly(this.looseSource, this.looseAnalyser);
    if (this.recorder && this.recorder.state !== 'inactive') {
      try {
        this.recorder.stop();
      } catch {
        // Already stopping.
      }
    }
    this.recorder = null;
    stopTracks(this.stream);
    this.stream = null;
    this.graph = null;
    this.looseSource = null;
    this.looseAnalyser = null;
    this.levelCallback = null;
    this.following?.();
    this.following = null;
    this.publish(INITIAL_RECORDER_STATE);
  }
}
