// Turns one captured note into its final buffer and its device WAV: decode, input gain,
// normalise, trim to zero crossings, convert rate and channels, write 16-bit PCM.
import {
  AudioInputError,
  CONTEXT_SAMPLE_RATE,
  DEVICE_SAMPLE_DEFAULTS,
  buildDeviceSampleWav,
  decodeAudioInput,
  decodedToBuffer,
  sharedContextPlatform,
  resampleLinear as linearChannels,
  bufferFromChannels,
  createAudioBuffer,
} from '../../audio';
import { errorText, sessionLog } from '../../core';
import { encodeRecordingPcm16 } from './recordingPcm16';

export interface ProcessingOptions {
  normalizeDB?: number | null;
  silenceThresholdDB?: number | null;
  sampleRate?: number;
  channels?: number;
  inputGain?: number;
  tngeMetadata?: Record<string, unknown>;
}

export interface ProcessedRecording {
  audioBuffer: AudioBuffer;
  wavData: Uint8Array;
  /**
   * Nothing in the take (after gain and normalising) rose above the silence threshold, or
   * -60 dBFS when trimming is off: the input carried no sound, and the file holds none.
   */
  silent: boolean;
}

// Without a rate the writer falls back to the device's own preferred rate.
export const DEFAULT_OUTPUT_RATE = 22254;
const SILENT_PEAK = 0.0001;
const ZERO_CROSSING_WINDOW = 100;

const dbToLinear = (db: number) => Math.pow(10, db / 20);

const channelsOf = (buffer: AudioBuffer) =>
  Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));

export async function blobToAudioBuffer(blob: Blob): Promise<AudioBuffer> {
  sessionLog('info', `[AutoSampler] Blob to AudioBuffer conversion started: blobSize=${blob.size}`);
  try {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    // The audio input reads the take (folding more than two channels to stereo) at the shared
    // context's rate; a recorder's container it does not know goes to the decoder as it is.
    const decoded = await decodeAudioInput(bytes, 'recording', {
      sampleRate: CONTEXT_SAMPLE_RATE,
      platform: sharedContextPlatform,
      anyContent: true,
    });
    const buffer = decodedToBuffer(decoded);
    sessionLog(
      'info',
      `[AutoSampler] Blob to AudioBuffer conversion success: sampleRate=${buffer.sampleRate}, duration=${buffer.duration.toFixed(3)}s, channels=${buffer.numberOfChannels}`,
    );
    return buffer;
  } catch (error) {
    const message = errorText(
      error instanceof AudioInputError ? (error.decoderError ?? error) : error,
      'Unknown error',
    );
    sessionLog(
      'error',
      `[AutoSampler] Blob to AudioBuffer conversion failed: blobSize=${blob.size}, ${message}`,
    );
    throw new Error(`Failed to decode audio blob: ${message}`);
  }
}

function scaled(buffer: AudioBuffer, factor: number): AudioBuffer {
  return bufferFromChannels(
    channelsOf(buffer).map((data) => data.map((x) => x * factor)),
    buffer.sampleRate,
  );
}

/** Multiplies every sample; out-of-range values are only limited when written. */
export function applyInputGain(buffer: AudioBuffer, gain: number): AudioBuffer {
  if (gain === 1 || !Number.isFinite(gain)) return buffer;
  return scaled(buffer, gain);
}

export function peakOf(buffer: AudioBuffer): number {
  let peak = 0;
  for (const data of channelsOf(buffer))
    for (let i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
  return peak;
}

export function normalizeBuffer(buffer: AudioBuffer, targetDB = -6): AudioBuffer {
  const peak = peakOf(buffer);
  if (peak < SILENT_PEAK) {
    sessionLog(
      'warn',
      `[AutoSampler] Normalisation skipped: peak=${peak.toFixed(6)} below threshold, buffer appears silent`,
    );
    return buffer;
  }
  return scaled(buffer, dbToLinear(targetDB) / peak);
}

/**
 * Walks from `position` towards `direction` for the first sign change (or zero) on channel 0,
 * so a cut lands where the wave is near zero and does not click.
 */
export function findTrimZeroCrossing(
  buffer: AudioBuffer,
  position: number,
  direction: 'forward' | 'backward',
): number {
  const data = buffer.getChannelData(0);
  const start = Math.min(Math.max(position, 0), data.length - 1);
  const step = direction === 'forward' ? 1 : -1;
  let previous = start;
  for (let n = 0; n < Math.min(ZERO_CROSSING_WINDOW, data.length); n++) {
    const current = previous + step;
    if (current < 0 || current >= data.length) return start;
    const a = data[previous];
    const b = data[current];
    if ((a >= 0 && b <= 0) || (a <= 0 && b >= 0)) return current;
    previous = current;
  }
  sessionLog(
    'warn',
    `[AutoSampler] Zero-crossing not found within window: position=${start}, direction=${direction}, searchWindow=${ZERO_CROSSING_WINDOW}`,
  );
  return start;
}

function sliceFrames(buffer: AudioBuffer, from: number, to: number): AudioBuffer {
  return bufferFromChannels(
    channelsOf(buffer).map((data) => data.slice(from, to + 1)),
    buffer.sampleRate,
  );
}

/**
 * The first and last frames louder than the threshold (any channel, strictly above it), or
 * null when fewer than two frames are: such a take holds no sound to keep.
 */
export function loudSpan(buffer: AudioBuffer, thresholdDB = -60): [number, number] | null {
  const threshold = dbToLinear(thresholdDB);
  const channels = channelsOf(buffer);
  const loud = (frame: number) => channels.some((data) => Math.abs(data[frame]) > threshold);
  let first = -1;
  for (let i = 0; i < buffer.length; i++)
    if (loud(i)) {
      first = i;
      break;
    }
  let last = -1;
  if (first >= 0)
    for (let i = buffer.length - 1; i >= first; i--)
      if (loud(i)) {
        last = i;
        break;
      }
  return first < 0 || first === last ? null : [first, last];
}

export function trimRecordingSilence(buffer: AudioBuffer, thresholdDB = -60): AudioBuffer {
  const span = loudSpan(buffer, thresholdDB);
  if (!span) {
    sessionLog(
      'warn',
      `[AutoSampler] Silence trimming: entire buffer is silent (length=${buffer.length}, sampleRate=${buffer.sampleRate}), returning minimal buffer`,
    );
    return createAudioBuffer(buffer.sampleRate, buffer.numberOfChannels, buffer.sampleRate);
  }
  const [first, last] = span;
  let start = findTrimZeroCrossing(buffer, first, 'forward');
  let end = findTrimZeroCrossing(buffer, last, 'backward');
  // A sound shorter than half a cycle has no crossing inside it: keep its loud frames as they are
  // rather than an empty region.
  if (start > end) {
    start = first;
    end = last;
  }
  const trimmed = sliceFrames(buffer, start, end);
  const removed = buffer.length - trimmed.length;
  if (removed > buffer.length * 0.1)
    sessionLog(
      'info',
      `[AutoSampler] Silence trimming: removed ${((removed / buffer.length) * 100).toFixed(1)}% of samples (original=${buffer.length}, trimmed=${trimmed.length})`,
    );
  return trimmed;
}

/** Straight-line interpolation between neighbouring frames, no filtering. */
export function resampleLinear(buffer: AudioBuffer, rate: number): AudioBuffer {
  return bufferFromChannels(linearChannels(channelsOf(buffer), buffer.sampleRate, rate), rate);
}

export function downmixToMono(buffer: AudioBuffer): AudioBuffer {
  const channels = channelsOf(buffer);
  const mono = new Float32Array(buffer.length);
  for (let i = 0; i < mono.length; i++) {
    let sum = 0;
    for (const data of channels) sum += data[i];
    mono[i] = sum / channels.length;
  }
  return bufferFromChannels([mono], buffer.sampleRate);
}

export function toStereo(buffer: AudioBuffer): AudioBuffer {
  const left = buffer.getChannelData(0);
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
  return bufferFromChannels([left.slice(), right.slice()], buffer.sampleRate);
}

export function convertFormat(
  buffer: AudioBuffer,
  sampleRate = DEFAULT_OUTPUT_RATE,
  channels = 1,
): AudioBuffer {
  if (channels !== 1 && channels !== 2)
    throw new Error(`Unsupported output channel count: ${channels}`);
  let out = buffer;
  if (out.sampleRate !== sampleRate) out = resampleLinear(out, sampleRate);
  if (channels === 1 && out.numberOfChannels > 1) out = downmixToMono(out);
  if (channels === 2 && out.numberOfChannels !== 2) out = toStereo(out);
  return out;
}

/** The device's one-shot record, played across the keyboard from the recorded note. */
export function recordingMetadata(midiNote: number): Record<string, unknown> {
  return {
    ...DEVICE_SAMPLE_DEFAULTS,
    'sound.playmode': 'key',
    'sound.rootnote': midiNote,
    'envelope.release': 15,
  };
}

export function buildSampleWav(
  buffer: AudioBuffer,
  midiNote: number,
  {
    sampleRate = DEFAULT_OUTPUT_RATE,
    channels = 1,
    tngeMetadata,
  }: { sampleRate?: number; channels?: number; tngeMetadata?: Record<string, unknown> } = {},
): Uint8Array {
  try {
    const converted = convertFormat(buffer, sampleRate, channels);
    return buildDeviceSampleWav(encodeRecordingPcm16(converted, channels), {
      sampleRate,
      channels,
      bitsPerSample: 16,
      tngeMetadata: { ...recordingMetadata(midiNote), ...tngeMetadata },
    });
  } catch (error) {
    sessionLog(
      'error',
      `[AutoSampler] WAV generation failed: midiNote=${midiNote}, bufferLength=${buffer.length}, sampleRate=${sampleRate}, ${errorText(error, 'Unknown error')}`,
    );
    throw error;
  }
}

export async function processRecording(
  blob: Blob,
  midiNote: number,
  options: ProcessingOptions = {},
): Promise<ProcessedRecording> {
  const sampleRate = options.sampleRate ?? DEFAULT_OUTPUT_RATE;
  const channels = options.channels ?? 1;
  let buffer = await blobToAudioBuffer(blob);
  buffer = applyInputGain(buffer, options.inputGain ?? 1);
  if (options.normalizeDB !== null) buffer = normalizeBuffer(buffer, options.normalizeDB ?? -6);
  const silent = loudSpan(buffer, options.silenceThresholdDB ?? -60) === null;
  if (silent)
    sessionLog(
      'warn',
      `[AutoSampler] Nothing recorded for note ${midiNote}: no sound above the threshold`,
    );
  if (options.silenceThresholdDB !== null)
    buffer = trimRecordingSilence(buffer, options.silenceThresholdDB ?? -60);
  const audioBuffer = convertFormat(buffer, sampleRate, channels);
  const wavData = buildSampleWav(audioBuffer, midiNote, {
    sampleRate,
    channels,
    tngeMetadata: options.tngeMetadata,
  });
  return { audioBuffer, wavData, silent };
}
