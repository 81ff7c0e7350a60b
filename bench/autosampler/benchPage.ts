// Page side of the auto-sampler benchmark: records the longest capture a session allows with
// the real MediaRecorder (same format and bit rate as a note capture), then times
// processRecording of that recording at each output rate the panel offers.
import { AutoSamplerLimits } from '../../ui/auto-sampler/state/types';
import {
  RECORDER_BITS_PER_SECOND,
  pickMimeType,
} from '../../ui/auto-sampler/capture/audioRecorder';
import { processRecording } from '../../ui/auto-sampler/processing/processRecording';

const RUNS = 5;

export interface RateResult {
  sampleRate: number;
  channels: number;
  medianMs: number;
  worstMs: number;
  outputFrames: number;
  wavBytes: number;
}

// A plucked-string-like note: quiet lead-in, a sawtooth with a decaying envelope, quiet tail,
// so the trim, the normalise and the zero-crossing search all have work to do.
async function recordLongestNote(seconds: number): Promise<{ blob: Blob; mimeType: string }> {
  const context = new AudioContext({ sampleRate: 48_000 });
  await context.resume();
  const destination = context.createMediaStreamDestination();
  const envelope = context.createGain();
  const oscillator = context.createOscillator();
  oscillator.type = 'sawtooth';
  oscillator.frequency.value = 220;
  oscillator.connect(envelope).connect(destination);
  const start = context.currentTime + 0.3;
  envelope.gain.setValueAtTime(0, context.currentTime);
  envelope.gain.setValueAtTime(0, start);
  envelope.gain.linearRampToValueAtTime(0.5, start + 0.01);
  envelope.gain.setTargetAtTime(0.05, start + 0.02, 1.5);
  envelope.gain.setTargetAtTime(0, start + seconds - 1.2, 0.1);
  oscillator.start();

  const mimeType = pickMimeType();
  const recorder = new MediaRecorder(destination.stream, {
    ...(mimeType ? { mimeType } : {}),
    audioBitsPerSecond: RECORDER_BITS_PER_SECOND,
  });
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  const stopped = new Promise<void>((resolve) => (recorder.onstop = () => resolve()));
  recorder.start(100);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  recorder.stop();
  await stopped;
  oscillator.stop();
  await context.close();
  const type = mimeType ?? 'audio/webm';
  return { blob: new Blob(chunks, { type }), mimeType: type };
}

async function timeRate(blob: Blob, sampleRate: number, channels: number): Promise<RateResult> {
  const times: number[] = [];
  let outputFrames = 0;
  let wavBytes = 0;
  for (let i = 0; i < RUNS; i++) {
    const started = performance.now();
    const result = await processRecording(blob, 60, {
      normalizeDB: -6,
      silenceThresholdDB: -60,
      sampleRate,
      channels,
      inputGain: 1,
    });
    times.push(performance.now() - started);
    outputFrames = result.audioBuffer.length;
    wavBytes = result.wavData.length;
  }
  times.sort((a, b) => a - b);
  return {
    sampleRate,
    channels,
    medianMs: times[Math.floor(times.length / 2)],
    worstMs: times[times.length - 1],
    outputFrames,
    wavBytes,
  };
}

// `noteMs`: a shorter note (a smoke run); by default the longest a session allows.
(globalThis as unknown as { runBench: (noteMs?: number) => Promise<unknown> }).runBench = async (
  shorter?: number,
) => {
  const limits = AutoSamplerLimits;
  const noteMs = shorter ?? limits.maxPreRollTime + limits.maxSustainTime + limits.maxPostNoteTime;
  const { blob, mimeType } = await recordLongestNote(noteMs / 1000);
  const decoded = await new AudioContext().decodeAudioData(await blob.arrayBuffer());
  // Warm-up: the first decode and the first pass compile the code paths.
  await processRecording(blob, 60, { sampleRate: 22_050, channels: 1 });
  const results: RateResult[] = [];
  for (const channels of [1, 2]) {
    for (const rate of AutoSamplerLimits.outputSampleRates)
      results.push(await timeRate(blob, rate, channels));
  }
  return {
    noteMs,
    mimeType,
    blobBytes: blob.size,
    recordedSeconds: decoded.duration,
    recordedRate: decoded.sampleRate,
    results,
  };
};
