// The batch processor over the generated table of audio files: what joins the queue (with the
// file's own rate, depth, channels and root), what is left out and why, and what a run writes.
import { describe, expect, it, vi } from 'vitest';
import {
  audioFixtureFile,
  audioFixtures,
  readWavMeta,
  readWithSox,
} from '../audio/testing/audioFixtures';
import { chunk, wavFile } from '../audio/testing/riffBuilder';
import { addFilesToBatch, decodeBatchFile } from './batchInstance';
import { BatchRunner } from './runner/BatchRunner';
import { createBatchStore } from './state/store';
import { DEFAULT_BATCH_SETTINGS, INITIAL_BATCH_STATE, type BatchSettings } from './state/types';

const fixtures = audioFixtures();
// Node has no page decoder: the compressed rows are the browser suite's.
const readHere = fixtures.filter((f) => f.container === 'wav' || f.container === 'aiff');
const refused = fixtures.filter((f) => f.refused);

async function processOne(name: string, settings: Partial<BatchSettings>) {
  const store = createBatchStore({
    ...INITIAL_BATCH_STATE,
    globalSettings: { ...DEFAULT_BATCH_SETTINGS, ...settings },
  });
  await addFilesToBatch([audioFixtureFile(name)], undefined, store);
  const result = await runnerFor(store).processBatchItem(store.getState().queue[0]);
  if (!result) throw new Error(store.getState().queue[0].errorMessage);
  return result;
}

/** A runner that processes items and delivers nothing. */
const runnerFor = (store: ReturnType<typeof createBatchStore>) =>
  new BatchRunner({
    getState: store.getState,
    dispatch: store.dispatch,
    decode: decodeBatchFile,
    deliver: async () => {},
  });

const plain: Partial<BatchSettings> = {
  normalize: false,
  trimSilence: false,
  removeDcOffset: false,
};

describe('the batch queue takes the table', () => {
  it('adds every WAV and AIFF with its own rate, depth, channels, length and root, and names every other file with its reason', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = createBatchStore();
    const given = [...readHere, ...refused];
    await addFilesToBatch(
      given.map((f) => audioFixtureFile(f.file)),
      undefined,
      store,
    );
    const { queue, rejectedFiles } = store.getState();
    expect(queue.map((i) => i.filename)).toEqual(readHere.map((f) => f.file));
    queue.forEach((item, i) => {
      const f = readHere[i];
      expect(
        [item.sampleRate, item.bitDepth, item.channels, item.rootNote ?? null],
        item.filename,
      ).toEqual([f.rate, f.bits, f.channels, f.root]);
      expect(item.duration, item.filename).toBeCloseTo(f.frames! / f.rate!, 6);
    });
    // none silently dropped: every file given is either queued or listed with its reason
    expect(rejectedFiles.map((r) => r.filename)).toEqual(refused.map((f) => f.file));
    rejectedFiles.forEach((r, i) => expect(r.reason.startsWith(refused[i].refused!)).toBe(true));
    vi.restoreAllMocks();
  });
});

describe('what a run writes', () => {
  it.each([
    ['wav-smpl-root48-stereo.wav', 48],
    ['wav-tnge-root50-mono.wav', 50],
  ])('Key mode with Auto-Detect writes %s at its own root %d', async (name, root) => {
    const result = await processOne(name, { ...plain, sampleMode: 'key', rootNote: 'auto' });
    const meta = readWavMeta(result.outputWav);
    expect([meta.unity, meta.record?.['sound.rootnote']]).toEqual([root, root]);
  });

  it('moves the file root up an octave with each doubling of speed for a long source', async () => {
    // 50 s at 8 kHz with a "smpl" unity note of 48, pitched up to fit the 40 s limit
    const rate = 8000;
    const pcm = new Int16Array(50 * rate).map((_, i) => Math.round(8000 * Math.sin(i / 5)));
    const smpl = new Uint8Array(36);
    new DataView(smpl.buffer).setUint32(12, 48, true);
    const wav = wavFile(
      { channels: 1, sampleRate: rate, bitsPerSample: 16 },
      new Uint8Array(pcm.buffer),
      [chunk({ id: 'smpl', data: smpl })],
    );
    const store = createBatchStore({
      ...INITIAL_BATCH_STATE,
      globalSettings: { ...DEFAULT_BATCH_SETTINGS, ...plain, sampleRate: rate, sampleMode: 'key' },
      longSampleHandling: { mode: 'pitch_up', rememberChoice: true },
    });
    await addFilesToBatch(
      [new File([wav.slice().buffer as ArrayBuffer], 'long.wav')],
      undefined,
      store,
    );
    expect(store.getState().queue[0]).toMatchObject({ status: 'ready', rootNote: 48 });
    const result = await runnerFor(store).processBatchItem(store.getState().queue[0]);
    expect(result?.processedBuffer.duration).toBe(25);
    expect(readWavMeta(result!.outputWav).record?.['sound.rootnote']).toBe(60);
  });

  it.each([
    [22050, 44100],
    [46875, 93750],
    [44100, 88200],
  ])('a 2.000 s file at 48 kHz processed at %d Hz has %d frames', async (rate, frames) => {
    const result = await processOne('wav-s16-2s-48k.wav', { ...plain, sampleRate: rate });
    const sox = readWithSox(result.outputWav);
    expect([sox.rate, sox.frames]).toEqual([rate, frames]);
  });

  it('a 5.1 file at -6 dB per channel summed to mono stays at -6 dB', async () => {
    const result = await processOne('wav-s16-6ch-48k.wav', {
      ...plain,
      sampleRate: 46875,
      channels: 'mono',
      monoMode: 'sum',
    });
    const sox = readWithSox(result.outputWav);
    expect(sox.channels).toBe(1);
    expect(sox.peakDb).toBeLessThan(-5.8);
    expect(sox.peakDb).toBeGreaterThan(-6.3);
  });
});
