// The preview player behind `usePlayback`: one single voice for a whole buffer or a
// region, and polyphonic notes keyed by a note id, on the shared audio context.
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { errorLogText, errorText, isErrorOfKind, KindedError } from '../../core/diagnostics/errors';
import type { AudioContextManager } from './audioContextManager';
import {
  type PreviewNodes,
  ignoreFault,
  registerPreview,
  unregisterPreview,
} from './previewRegisters';

export interface PlayOptions {
  playbackRate?: number;
  loopEnabled?: boolean;
  /** Seconds. */
  loopStart?: number;
  loopEnd?: number;
  /** 0–100; wins over `gain`. */
  amplitude?: number;
  /** Decibels, used only when `amplitude` is absent. */
  gain?: number;
  /** 0–255, up to 8 seconds. */
  attack?: number;
  /** −100..100. */
  pan?: number;
  /** Seconds into the buffer. */
  startTime?: number;
  /** Seconds; to the end of the buffer when absent. */
  duration?: number;
  outputNode?: AudioNode;
  onEnded?: () => void;
}

export interface PlayNoteOptions extends PlayOptions {
  /** 0–255, up to 8 seconds; 0.05 s when absent. */
  release?: number;
  loopOnRelease?: boolean;
}

export interface PlaybackInfo {
  isPlaying: boolean;
  startTime: number;
  sampleStartTime: number;
  playbackRate: number;
}

export interface ActiveNote extends PreviewNodes {
  noteId: string;
  startTime: number;
  /** Seconds. */
  releaseTime: number;
  loopOnRelease: boolean;
  loopStart?: number;
  loopEnd?: number;
}

const IDLE: PlaybackInfo = { isPlaying: false, startTime: 0, sampleStartTime: 0, playbackRate: 1 };
const ENVELOPE_SECONDS = 8;
const DEFAULT_RELEASE_SECONDS = 0.05;

export function levelOf(options: PlayOptions): number {
  if (options.amplitude !== undefined) return Math.min(1, Math.max(0, options.amplitude / 100));
  if (options.gain !== undefined) return 10 ** (options.gain / 20);
  return 1;
}

const envelopeSeconds = (value: number | undefined) => ((value ?? 0) / 255) * ENVELOPE_SECONDS;

/**
 * A voice the context could not make: the fault is the context's own (closed, its output
 * device gone), not the call's, so the player replaces the context. Told by its kind.
 */
function contextFault(error: unknown): KindedError {
  return new KindedError(
    'unavailable',
    `The audio output could not make a voice: ${errorText(error)}`,
  );
}

function disconnect(nodes: PreviewNodes): void {
  ignoreFault(() => nodes.gainNode.disconnect());
  ignoreFault(() => nodes.panNode.disconnect());
}

export class PreviewPlayer {
  private voice: PreviewNodes | null = null;
  private info: PlaybackInfo = { ...IDLE };
  private readonly notes = new Map<string, ActiveNote>();
  private playToken = 0;

  constructor(private readonly manager: AudioContextManager) {}

  private async context(): Promise<AudioContext> {
    const current = this.manager.getContextSync();
    return current && current.state === 'running' ? current : this.manager.getAudioContext();
  }

  /** Source → gain (attack ramp) → stereo panner → output, registered module-wide. */
  private buildVoice(
    context: AudioContext,
    buffer: AudioBuffer,
    options: PlayOptions,
  ): PreviewNodes {
    let source: AudioBufferSourceNode, gainNode: GainNode, panNode: StereoPannerNode;
    try {
      source = context.createBufferSource();
      gainNode = context.createGain();
      panNode = context.createStereoPanner();
      source.connect(gainNode);
      gainNode.connect(panNode);
      panNode.connect(options.outputNode ?? context.destination);
    } catch (error) {
      throw contextFault(error);
    }
    source.buffer = buffer;
    const rate = options.playbackRate ?? 1;
    source.playbackRate.value = rate;
    const now = context.currentTime;
    gainNode.gain.setValueAtTime(0, now);
    gainNode.gain.linearRampToValueAtTime(levelOf(options), now + envelopeSeconds(options.attack));
    panNode.pan.value =
      options.pan !== undefined ? Math.min(1, Math.max(-1, options.pan / 100)) : 0;
    const nodes = { source, gainNode, panNode };
    registerPreview(nodes, rate);
    return nodes;
  }

  async play(buffer: AudioBuffer, options: PlayOptions = {}): Promise<boolean> {
    this.stop();
    const token = ++this.playToken;
    try {
      const context = await this.context();
      // A later play or stop while the context was coming up supersedes this one.
      if (token !== this.playToken) return false;
      const nodes = this.buildVoice(context, buffer, options);
      const { source } = nodes;
      if (options.loopEnabled && options.loopStart !== undefined && options.loopEnd !== undefined) {
        source.loop = true;
        source.loopStart = Math.max(0, options.loopStart);
        source.loopEnd = Math.min(buffer.duration, options.loopEnd);
      }
      source.onended = () => {
        unregisterPreview(nodes);
        if (this.voice?.source !== source) return;
        this.voice = null;
        this.info = { ...IDLE };
        options.onEnded?.();
      };
      const offset = options.startTime ?? 0;
      const length = options.duration ?? buffer.duration - offset;
      if (source.loop || !(length > 0)) source.start(0, offset);
      else source.start(0, offset, length);
      this.voice = nodes;
      this.info = {
        isPlaying: true,
        startTime: context.currentTime,
        sampleStartTime: offset,
        playbackRate: options.playbackRate ?? 1,
      };
      return true;
    } catch (error) {
      if (isErrorOfKind(error, 'unavailable')) {
        await this.manager.recreateContext().catch(() => undefined);
      }
      sessionLog('error', `[Playback] Error playing audio: ${errorLogText(error)}`);
      return false;
    }
  }

  stop(): void {
    this.playToken++;
    const voice = this.voice;
    this.voice = null;
    this.info = { ...IDLE };
    if (!voice) return;
    ignoreFault(() => voice.source.stop());
    disconnect(voice);
    unregisterPreview(voice);
  }

  async playNote(
    buffer: AudioBuffer,
    noteId: string,
    options: PlayNoteOptions = {},
  ): Promise<string | null> {
    try {
      const context = await this.context();
      const nodes = this.buildVoice(context, buffer, options);
      const { source } = nodes;
      const { loopStart, loopEnd } = options;
      if (
        options.loopEnabled &&
        !options.loopOnRelease &&
        loopStart !== undefined &&
        loopEnd !== undefined
      ) {
        const start = Math.max(0, loopStart);
        const end = Math.min(buffer.duration, loopEnd);
        if (start < end) {
          source.loop = true;
          source.loopStart = start;
          source.loopEnd = end;
        }
      }
      this.cutNote(noteId);
      const note: ActiveNote = {
        noteId,
        ...nodes,
        startTime: context.currentTime,
        releaseTime:
          options.release !== undefined
            ? envelopeSeconds(options.release)
            : DEFAULT_RELEASE_SECONDS,
        loopOnRelease: options.loopOnRelease ?? false,
        loopStart,
        loopEnd,
      };
      this.notes.set(noteId, note);
      source.onended = () => {
        if (this.notes.get(noteId)?.source === source) this.notes.delete(noteId);
        unregisterPreview(nodes);
      };
      const offset = options.startTime ?? 0;
      const length = options.duration ?? buffer.duration - offset;
      if (source.loop || note.loopOnRelease || !(length > 0)) source.start(0, offset);
      else source.start(0, offset, length);
      return noteId;
    } catch (error) {
      sessionLog('error', `[Playback] Error playing note: ${errorLogText(error)}`);
      return null;
    }
  }

  /** Cuts a sounding note at once, without its end handler. */
  private cutNote(noteId: string): void {
    const note = this.notes.get(noteId);
    if (!note) return;
    note.source.onended = null;
    ignoreFault(() => note.source.stop());
    disconnect(note);
    this.notes.delete(noteId);
    unregisterPreview(note);
  }

  releaseNote(noteId: string, releaseSeconds?: number): void {
    const note = this.notes.get(noteId);
    if (!note) return;
    const release = releaseSeconds ?? note.releaseTime;
    const { source, gainNode } = note;
    const now = source.context.currentTime;
    const fadeOut = () => {
      gainNode.gain.cancelScheduledValues(now);
      gainNode.gain.setValueAtTime(gainNode.gain.value, now);
      gainNode.gain.linearRampToValueAtTime(0, now + release);
    };
    const { loopStart, loopEnd } = note;
    if (
      note.loopOnRelease &&
      loopStart !== undefined &&
      loopEnd !== undefined &&
      loopStart >= 0 &&
      loopStart < loopEnd
    ) {
      ignoreFault(() => {
        source.loop = true;
        source.loopStart = Math.max(0, loopStart);
        source.loopEnd = loopEnd;
        fadeOut();
      });
      setTimeout(() => {
        ignoreFault(() => source.stop());
        if (this.notes.get(noteId)?.source === source) this.notes.delete(noteId);
        unregisterPreview(note);
      }, release * 1000);
      return;
    }
    ignoreFault(() => {
      fadeOut();
      source.stop(now + release);
    });
    this.notes.delete(noteId);
    unregisterPreview(note);
  }

  releaseAllNotes(): void {
    for (const noteId of [...this.notes.keys()]) this.releaseNote(noteId);
  }

  stopAllNotes(): void {
    for (const noteId of [...this.notes.keys()]) this.cutNote(noteId);
  }

  getActiveNotesCount(): number {
    return this.notes.size;
  }

  isPlaying(): boolean {
    return this.info.isPlaying || this.notes.size > 0;
  }

  getPlaybackInfo(): PlaybackInfo {
    return { ...this.info };
  }

  /** Seconds into the buffer of the single voice, or null when it is not playing. */
  getCurrentPosition(): number | null {
    const voice = this.voice;
    if (!voice || !this.info.isPlaying) return null;
    try {
      const elapsed = voice.source.context.currentTime - this.info.startTime;
      return this.info.sampleStartTime + elapsed * this.info.playbackRate;
    } catch {
      return null;
    }
  }

  updateNoteLoopPoints(noteId: string, start: number, end: number): void {
    const note = this.notes.get(noteId);
    if (!note) return;
    const duration = note.source.buffer?.duration ?? 0;
    const loopStart = Math.max(0, start);
    const loopEnd = Math.min(duration, end);
    if (!(loopStart < loopEnd)) return;
    note.source.loopStart = loopStart;
    note.source.loopEnd = loopEnd;
    note.loopStart = loopStart;
    note.loopEnd = loopEnd;
  }
}
