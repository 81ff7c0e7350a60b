// Page script of the batch benchmark: the real runner over 10 s stereo items with every
// processing switch on, delivered to an in-memory ZIP; one item, then 32.
import { writePcmWav } from '../../ui/batch/pipeline/batchWav';
import { buildQueueItems } from '../../ui/batch/state/addFiles';
import { createBatchStore } from '../../ui/batch/state/store';
import { BatchRunner } from '../../ui/batch/runner/BatchRunner';
import { deliverBatchResults } from '../../ui/batch/runner/delivery';
import { DEFAULT_BATCH_SETTINGS, INITIAL_BATCH_STATE } from '../../ui/batch/state/types';

const RATE = 44100;

function stereoWav(seconds: number, seed: number): Uint8Array {
  const frames = seconds * RATE;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    const t = i / RATE;
    left[i] = 0.01 + 0.4 * Math.sin(2 * Math.PI * (110 + seed) * t) * Math.exp(-(t % 1) * 3);
    right[i] = 0.3 * Math.sin(2 * Math.PI * (165 + seed) * t);
  }
  const buffer = new AudioBuffer({ length: frames, numberOfChannels: 2, sampleRate: RATE });
  buffer.copyToChannel(left, 0);
  buffer.copyToChannel(right, 1);
  return writePcmWav(buffer, 16);
}

// Decoding as the page does it, at the shared context's rate, without needing playback.
const decoder = new OfflineAudioContext(1, 1, RATE);
const decode = async (file: File) => decoder.decodeAudioData(await file.arrayBuffer());

async function run(count: number, wav: Uint8Array) {
  const store = createBatchStore({
    ...INITIAL_BATCH_STATE,
    globalSettings: {
      ...DEFAULT_BATCH_SETTINGS,
      channels: 'mono',
      removeDcOffset: true,
      trimSilence: true,
      normalize: true,
      pitchShift: 3,
      reverseAudio: true,
      fadeIn: true,
      fadeOut: true,
      octaveUp: true,
      bitDepth: 12,
    },
  });
  const files = Array.from(
    { length: count },
    (_, i) => new File([wav as BlobPart], `item${i}.wav`),
  );
  const { items, rejected } = await buildQueueItems(files, undefined, { decode });
  // A refused item is a fault of the benchmark's input, not a slow run.
  if (rejected.length > 0) throw new Error(`items refused: ${JSON.stringify(rejected)}`);
  store.dispatch({ type: 'ADD_FILES', payload: items });
  let zipBytes = 0;
  const runner = new BatchRunner({
    getState: store.getState,
    dispatch: store.dispatch,
    decode,
    deliver: (results) =>
      deliverBatchResults(results, {
        read: store.getState,
        dispatch: store.dispatch,
        notify: () => undefined,
        saveZip: async (bytes) => {
          zipBytes = bytes.length;
          return { kind: 'downloaded' };
        },
      }),
  });
  const started = performance.now();
  await runner.startBatch();
  const elapsedMs = performance.now() - started;
  const s = store.getState();
  return { count, elapsedMs, completed: s.completedCount, errors: s.errorCount, zipBytes };
}

(
  globalThis as unknown as {
    runBench: (sizes?: { seconds: number; many: number }) => Promise<unknown>;
  }
).runBench = async ({ seconds, many: count } = { seconds: 10, many: 32 }) => {
  const wav = stereoWav(seconds, 0);
  await run(1, wav); // warm-up: first use compiles the code paths
  const single = await run(1, wav);
  const many = await run(count, wav);
  return { single, many };
};
