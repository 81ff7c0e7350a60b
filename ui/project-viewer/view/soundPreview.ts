// How the timeline previews one sound: pitch, trim region, the sound's own level, pan and
// envelope, and the master-effect send, so a preview sounds like the pad it comes from.
import type { PlaybackControls, PlayNoteOptions } from '../../audio';
import { sessionLog } from '../../core';
import { buildPreviewBus, type PreviewBus } from '../engine/previewBus';
import type { ProjectPlaybackConfig } from '../engine/types';
import type { PreviewRequest } from '../rows/rowContext';

type SoundLookups = Pick<
  ProjectPlaybackConfig,
  'getRootNote' | 'getNativeSampleRate' | 'getTNGEMetadata'
>;

export interface SoundPreviewPlan {
  /** The frames of channel 0 to play as a mono copy, at the buffer's own rate; none: all. */
  trim: { startFrame: number; frames: number } | null;
  rate: number;
  /** Seconds of the (trimmed) buffer that sound. */
  duration: number;
  options: Pick<PlayNoteOptions, 'playbackRate' | 'gain' | 'pan' | 'attack' | 'release'>;
}

const numberOr = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export function planSoundPreview(request: PreviewRequest, sounds: SoundLookups): SoundPreviewPlan {
  const { buffer } = request;
  const root = request.asIs ? request.midiNote : (sounds.getRootNote(request.soundId) ?? 60);
  const rate = request.asIs ? 1 : 2 ** ((request.midiNote - root) / 12);
  // Trim frames count at the sound's native rate; the decoded buffer may run at another.
  const scale = buffer.sampleRate / (sounds.getNativeSampleRate(request.soundId) || 44100);
  let trim: SoundPreviewPlan['trim'] = null;
  if (request.trimLength) {
    const startFrame = Math.min(buffer.length, Math.round((request.trimStart ?? 0) * scale));
    const frames = Math.min(buffer.length - startFrame, Math.round(request.trimLength * scale));
    if (frames > 0) trim = { startFrame, frames };
  }
  const duration = trim ? trim.frames / buffer.sampleRate : buffer.duration;
  const metadata = request.asIs ? null : sounds.getTNGEMetadata(request.soundId);
  const amplitude = numberOr(metadata?.['sound.amplitude']);
  return {
    trim,
    rate,
    duration,
    options: {
      playbackRate: rate,
      gain: amplitude === undefined ? 0 : (amplitude / 127) * 12 - 6,
      pan: numberOr(metadata?.['sound.pan']),
      attack: numberOr(metadata?.['envelope.attack']),
      release: numberOr(metadata?.['envelope.release']),
    },
  };
}

/** A mono copy of channel 0 over the trim region. */
export function monoRegion(
  buffer: AudioBuffer,
  trim: { startFrame: number; frames: number },
): AudioBuffer {
  const copy = new AudioBuffer({
    numberOfChannels: 1,
    length: trim.frames,
    sampleRate: buffer.sampleRate,
  });
  copy.copyToChannel(
    buffer.getChannelData(0).subarray(trim.startFrame, trim.startFrame + trim.frames),
    0,
  );
  return copy;
}

type PreviewVoices = Pick<PlaybackControls, 'stop' | 'stopAllNotes' | 'playNote' | 'releaseNote'>;

export interface PreviewStart {
  request: PreviewRequest;
  plan: SoundPreviewPlan;
  sendLevel: number;
  fxSettings: ProjectPlaybackConfig['fxSettings'];
  deviceName: string | undefined;
  /** Called once the preview has sounded for its duration. */
  onEnd: () => void;
}

/** One preview at a time: a newer preview or a stop ends the voice, its send and its timer. */
export class TimelinePreviews {
  private token = 0;
  private id: string | null = null;
  private bus: PreviewBus | null = null;
  private endTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly voices: PreviewVoices,
    private readonly getContext: () => Promise<BaseAudioContext>,
  ) {}

  stop(): void {
    this.token++;
    this.id = null;
    this.voices.stop();
    this.voices.stopAllNotes();
    if (this.endTimer) clearTimeout(this.endTimer);
    this.endTimer = null;
    this.bus?.dispose();
    this.bus = null;
  }

  async start({ request, plan, sendLevel, fxSettings, deviceName, onEnd }: PreviewStart) {
    this.stop();
    const token = this.token;
    this.id = request.previewId;
    this.endTimer = setTimeout(
      () => {
        if (token === this.token) onEnd();
      },
      (plan.duration / plan.rate) * 1000,
    );
    try {
      const context = await this.getContext();
      if (token !== this.token) return;
      const buffer = plan.trim ? monoRegion(request.buffer, plan.trim) : request.buffer;
      this.bus = buildPreviewBus(context, sendLevel, fxSettings, deviceName);
      const id = await this.voices.playNote(buffer, request.previewId, {
        ...plan.options,
        outputNode: this.bus?.input,
      });
      // Stopped or replaced while the voice was being set up (after the stop that meant to
      // end it); a newer preview of the same sound has already taken this id over.
      if (id && token !== this.token && this.id !== id) this.voices.releaseNote(id, 0);
    } catch (error) {
      sessionLog('error', `Error previewing sound: ${String(error)}`);
    }
  }
}
