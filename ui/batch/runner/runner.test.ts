import { unzipSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';
import { parseWavFile, bufferFromChannels } from '../../audio';
import { buildQueueItems } from '../state/addFiles';
import { createBatchStore } from '../state/store';
import {
  DEFAULT_BATCH_SETTINGS,
  INITIAL_BATCH_STATE,
  type BatchDeviceOrigin,
  type BatchOutputMode,
  type LongSampleHandling,
} from '../state/types';
import { skippedAsTooLong } from '../state/longSampleQuestions';
import { BatchRunner } from './BatchRunner';
import { buildUploadBatch, deliverBatchResults, type DeliveryCallbacks } from './delivery';
import type { BatchNotice, BatchRunResult } from './types';

const RATE = 1000;

// A file's text says what it decodes to: "<seconds>" or "fail:<message>".
async function fakeDecode(file: File) {
  const text = await file.text();
  if (text.startsWith('fail:')) throw new Error(text.slice(5));
  const data = new Float32Array(Math.round(Number(text) * RATE));
  for (let i = 0; i < data.length; i++) data[i] = 0.5 * Math.sin(i / 3);
  return bufferFromChannels([data], RATE);
}

interface Harness {
  store: ReturnType<typeof createBatchStore>;
  runner: BatchRunner;
  notices: BatchNotice[];
  zips: Array<{ name: string; entries: Record<string, Uint8Array> }>;
  gates: Map<string, () => void>;
  /** Settles once the decode of the named gated file has begun and waits at its gate. */
  atGate(name: string): Promise<void>;
}

async function harness(
  files: Array<[string, string]>,
  options: {
    origins?: Array<BatchDeviceOrigin | undefined>;
    gated?: string[];
    output?: BatchOutputMode;
    /** The long-sample handling in place before the files are added (a remembered choice). */
    handling?: LongSampleHandling;
    /** Seconds the run's decode gives a file, where it differs from what was queued. */
    decodeAs?: Record<string, string>;
  } = {},
  callbacks: DeliveryCallbacks = {},
): Promise<Harness> {
  const store = createBatchStore({
    ...INITIAL_BATCH_STATE,
    globalSettings: { ...DEFAULT_BATCH_SETTINGS, sampleRate: RATE },
    outputMode: options.output ?? { type: 'export_zip' },
    longSampleHandling: options.handling ?? INITIAL_BATCH_STATE.longSampleHandling,
  });
  const { items } = await buildQueueItems(
    files.map(([name, body]) => new File([body], name)),
    options.origins,
    { decode: fakeDecode },
  );
  store.dispatch({ type: 'ADD_FILES', payload: items });
  const notices: BatchNotice[] = [];
  const zips: Harness['zips'] = [];
  const gates = new Map<string, () => void>();
  const arrivals = new Map<string, () => void>();
  const arrived = new Map<string, Promise<void>>(
    (options.gated ?? []).map((name) => [
      name,
      new Promise<void>((resolve) => arrivals.set(name, resolve)),
    ]),
  );
  const runner = new BatchRunner({
    getState: store.getState,
    dispatch: store.dispatch,
    decode: async (file) => {
      if (options.gated?.includes(file.name)) {
        await new Promise<void>((resolve) => {
          gates.set(file.name, resolve);
          arrivals.get(file.name)?.();
        });
      }
      const as = options.decodeAs?.[file.name];
      return fakeDecode(as === undefined ? file : new File([as], file.name));
    },
    deliver: (results, cbs) =>
      deliverBatchResults(results, {
        ...cbs,
        read: store.getState,
        dispatch: store.dispatch,
        notify: (n) => notices.push(n),
        saveZip: async (bytes, name) => {
          zips.push({ name, entries: unzipSync(bytes) });
          return { kind: 'saved', path: `/home/u/${name}` };
        },
      }),
  });
  runner.setCallbacks(callbacks);
  const atGate = (name: string) =>
    arrived.get(name) ?? Promise.reject(new Error(`${name} is not gated`));
  return { store, runner, notices, zips, gates, atGate };
}

const statuses = (h: Harness) => h.store.getState().queue.map((i) => i.status);

describe('batch runs', () => {
  it('goes on past a file that fails to decode and zips the others', async () => {
    const h = await harness([
      ['a.wav', '1'],
      ['b.wav', '1'],
      ['c.wav', '1'],
    ]);
    // The second file turns undecodable after it was queued.
    const queue = h.store.getState().queue;
    h.store.dispatch({ type: 'REMOVE_ITEM', payload: queue[1].id });
    h.store.dispatch({
      type: 'ADD_FILES',
      payload: [{ ...queue[1], file: new File(['fail:EncodingError: bad data'], 'b.wav') }],
    });
    h.store.dispatch({ type: 'REORDER_QUEUE', payload: { fromIndex: 2, toIndex: 1 } });
    await h.runner.startBatch();
    const s = h.store.getState();
    expect(statuses(h)).toEqual(['complete', 'error', 'complete']);
    expect(s.queue[1].errorMessage).toBe('EncodingError: bad data');
    expect([s.completedCount, s.errorCount, s.isProcessing]).toEqual([2, 1, false]);
    expect(Object.keys(h.zips[0].entries)).toEqual(['a.wav', 'c.wav']);
    expect(h.zips[0].name).toBe('Batch Processed.zip');
    expect(h.notices).toEqual([
      expect.objectContaining({
        title: 'Export Complete',
        message: '2 files saved to Batch Processed.zip',
      }),
    ]);
    expect(s.queue[0].outputWav).toBeUndefined();
  });

  it('delivers nothing and says nothing when every item fails', async () => {
    const h = await harness([['a.wav', '1']]);
    const item = h.store.getState().queue[0];
    h.store.dispatch({ type: 'CLEAR_QUEUE' });
    h.store.dispatch({
      type: 'ADD_FILES',
      payload: [{ ...item, file: new File(['fail:x'], 'a.wav') }],
    });
    await h.runner.startBatch();
    expect([h.zips.length, h.notices.length, h.store.getState().isProcessing]).toEqual([
      0,
      0,
      false,
    ]);
  });

  it('pauses during item 2 of 4, finishes it, and resumes with 3 and 4 into one ZIP', async () => {
    const h = await harness(
      [
        ['1.wav', '1'],
        ['2.wav', '1'],
        ['3.wav', '1'],
        ['4.wav', '1'],
      ],
      { gated: ['2.wav'] },
    );
    const run = h.runner.startBatch();
    await h.atGate('2.wav');
    h.runner.pauseBatch();
    h.gates.get('2.wav')?.();
    await run;
    expect(statuses(h)).toEqual(['complete', 'complete', 'ready', 'ready']);
    expect([h.store.getState().isPaused, h.store.getState().isProcessing, h.zips.length]).toEqual([
      true,
      true,
      0,
    ]);
    await h.runner.resumeBatch();
    expect(statuses(h)).toEqual(['complete', 'complete', 'complete', 'complete']);
    expect(Object.keys(h.zips[0].entries)).toEqual(['1.wav', '2.wav', '3.wav', '4.wav']);
    expect(h.store.getState().completedCount).toBe(4);
  });

  it('stops after the item in work without delivering', async () => {
    const h = await harness(
      [
        ['1.wav', '1'],
        ['2.wav', '1'],
        ['3.wav', '1'],
      ],
      { gated: ['2.wav'] },
    );
    const run = h.runner.startBatch();
    await h.atGate('2.wav');
    h.runner.stopBatch();
    h.gates.get('2.wav')?.();
    await run;
    expect(statuses(h)).toEqual(['complete', 'complete', 'ready']);
    expect([h.zips.length, h.store.getState().isProcessing]).toEqual([0, false]);
    expect(h.store.getState().queue[1].processedBuffer).toBeDefined();
  });

  it('asks about a long source when it is added, keeps the answer, and runs without pausing', async () => {
    const h = await harness([
      ['a.wav', '1'],
      ['long.wav', '50'],
      ['c.wav', '1'],
    ]);
    let s = h.store.getState();
    expect(statuses(h)).toEqual(['ready', 'long_sample', 'ready']);
    expect([s.isProcessing, s.showLongSampleModal, s.longSampleDecisionItem?.filename]).toEqual([
      false,
      true,
      'long.wav',
    ]);
    await h.runner.handleLongSampleDecision(s.queue[1].id, 'trim');
    s = h.store.getState();
    expect(statuses(h)).toEqual(['ready', 'ready', 'ready']);
    expect([s.showLongSampleModal, s.queue[1].longSampleDecision]).toEqual([false, 'trim']);
    // the answer is not a remembered choice
    expect(s.longSampleHandling.mode).toBe('ask');
    const paused: boolean[] = [];
    h.store.subscribe(() => paused.push(h.store.getState().isPaused));
    await h.runner.startBatch();
    s = h.store.getState();
    expect(paused).not.toContain(true);
    expect(statuses(h)).toEqual(['complete', 'complete', 'complete']);
    expect(Object.keys(h.zips[0].entries)).toEqual(['a.wav', 'long.wav', 'c.wav']);
    // trimmed to the 40 s the answer chose (16-bit mono at RATE)
    expect(parseWavFile(h.zips[0].entries['long.wav'])!.dataSize / 2).toBeLessThanOrEqual(
      40 * RATE,
    );
    expect([s.completedCount, s.runTotal, s.isProcessing]).toEqual([3, 3, false]);
  });

  it('asks one question at a time; a cancelled one leaves its source out of runs', async () => {
    const h = await harness([
      ['one.wav', '45'],
      ['two.wav', '60'],
      ['short.wav', '1'],
    ]);
    expect(h.store.getState().longSampleDecisionItem?.filename).toBe('one.wav');
    await h.runner.cancelLongSample();
    expect(h.store.getState().longSampleDecisionItem?.filename).toBe('two.wav');
    await h.runner.handleLongSampleDecision(h.store.getState().queue[1].id, 'pitch_up');
    expect(h.store.getState().showLongSampleModal).toBe(false);
    await h.runner.startBatch();
    expect(statuses(h)).toEqual(['long_sample', 'complete', 'complete']);
    expect(Object.keys(h.zips[0].entries)).toEqual(['two.wav', 'short.wav']);
    expect(h.store.getState().runTotal).toBe(2);
  });

  it('a run that meets a long source nobody was asked about waits for the answer, which resumes it', async () => {
    const h = await harness(
      [
        ['a.wav', '1'],
        ['grew.wav', '1'],
        ['c.wav', '1'],
      ],
      { decodeAs: { 'grew.wav': '50' } },
    );
    await h.runner.startBatch();
    let s = h.store.getState();
    expect(statuses(h)).toEqual(['complete', 'long_sample', 'ready']);
    expect([s.isPaused, s.showLongSampleModal, s.longSampleDecisionItem?.filename]).toEqual([
      true,
      true,
      'grew.wav',
    ]);
    await h.runner.handleLongSampleDecision(s.queue[1].id, 'trim');
    s = h.store.getState();
    expect(statuses(h)).toEqual(['complete', 'complete', 'complete']);
    expect([s.isPaused, s.isProcessing, s.completedCount]).toEqual([false, false, 3]);
    expect(Object.keys(h.zips[0].entries)).toEqual(['a.wav', 'grew.wav', 'c.wav']);
  });

  it('remembers a confirmed choice so the next long source is handled without asking', async () => {
    const h = await harness([
      ['one.wav', '45'],
      ['two.wav', '100'],
    ]);
    h.store.dispatch({ type: 'SET_LONG_SAMPLE_HANDLING', payload: { rememberChoice: true } });
    await h.runner.handleLongSampleDecision(h.store.getState().queue[0].id, 'auto_split');
    expect(h.store.getState().longSampleHandling).toEqual({
      mode: 'auto_split',
      rememberChoice: true,
    });
    expect(h.store.getState().showLongSampleModal).toBe(false);
    expect(statuses(h)).toEqual(['ready', 'ready']);
    await h.runner.startBatch();
    expect(h.store.getState().showLongSampleModal).toBe(false);
    // each last chunk is named by the real end of its source
    expect(Object.keys(h.zips[0].entries)).toEqual([
      'one_00-40s.wav',
      'one_40-45s.wav',
      'two_00-40s.wav',
      'two_40-80s.wav',
      'two_80-100s.wav',
    ]);
    // the notice counts the files the archive holds, not the two sources
    expect(h.notices.map((n) => [n.title, n.message])).toEqual([
      ['Export Complete', '5 files saved to Batch Processed.zip'],
    ]);
    // Chunks are plain WAVs at the processed rate.
    const chunk = h.zips[0].entries['two_80-100s.wav'];
    expect(new TextDecoder().decode(chunk).includes('TNGE')).toBe(false);
    expect(parseWavFile(chunk)?.sampleRate).toBe(RATE);
    // the last 20 s of the 100 s source (less the trimmed silence at its end)
    const frames = parseWavFile(chunk)!.dataSize / 2;
    expect(frames).toBeGreaterThan(19 * RATE);
    expect(frames).toBeLessThanOrEqual(20 * RATE);
  });

  it('pitches up only what two octaves bring under 40 s: a longer source is asked about, never made 50 s', async () => {
    const h = await harness(
      [
        ['fits.wav', '150'],
        ['long.wav', '200'],
      ],
      { handling: { mode: 'pitch_up', rememberChoice: true } },
    );
    // the remembered pitch-up answers the 150 s source; the 200 s one is asked about
    expect(statuses(h)).toEqual(['ready', 'long_sample']);
    expect(h.store.getState().longSampleDecisionItem?.filename).toBe('long.wav');
    // this one answer is for this source alone
    h.store.dispatch({ type: 'SET_LONG_SAMPLE_HANDLING', payload: { rememberChoice: false } });
    await h.runner.handleLongSampleDecision(h.store.getState().queue[1].id, 'trim');
    await h.runner.startBatch();
    const frames = (name: string) => parseWavFile(h.zips[0].entries[name])!.dataSize / 2;
    // 150 s two octaves up: 37.5 s; the other trimmed to 40 s; neither over the limit
    expect(frames('fits.wav')).toBeLessThanOrEqual(37.5 * RATE);
    expect(frames('fits.wav')).toBeGreaterThan(36 * RATE);
    expect(frames('long.wav')).toBeLessThanOrEqual(40 * RATE);
  });

  it('a pitch-up answer a source cannot fit (kept from an earlier session) waits for a new answer', async () => {
    const h = await harness([['long.wav', '200']]);
    const [item] = h.store.getState().queue;
    h.store.dispatch({ type: 'CLOSE_LONG_SAMPLE_MODAL' });
    const result = await h.runner.processBatchItem(item, 'pitch_up');
    expect(result).toBeUndefined();
    expect(h.store.getState().showLongSampleModal).toBe(true);
    expect(h.store.getState().queue[0].status).toBe('long_sample');
  });

  it('does not count a long source answered "Skip" as ready before the run reaches it', async () => {
    const h = await harness([
      ['long.wav', '41'],
      ['short.wav', '1'],
    ]);
    const [long, short] = h.store.getState().queue;
    expect(skippedAsTooLong(long, h.store.getState().longSampleHandling)).toBe(false);
    await h.runner.handleLongSampleDecision(long.id, 'skip');
    const s = h.store.getState();
    expect(s.queue.map((i) => skippedAsTooLong(i, s.longSampleHandling))).toEqual([true, false]);
    // a remembered "skip" settles every long source the same way, a short one never
    const remembered = { mode: 'skip' as const, rememberChoice: true };
    expect(skippedAsTooLong({ ...s.queue[0], longSampleDecision: undefined }, remembered)).toBe(
      true,
    );
    expect(skippedAsTooLong(short, remembered)).toBe(false);
  });

  it('marks a long source handled by "skip" as an error', async () => {
    const h = await harness([['long.wav', '41']], {
      handling: { mode: 'skip', rememberChoice: true },
    });
    await h.runner.startBatch();
    expect(h.store.getState().queue[0]).toMatchObject({
      status: 'error',
      errorMessage: 'Skipped (sample too long)',
    });
  });
});

describe('hand-over to the device', () => {
  const origin = (slot: number): BatchDeviceOrigin => ({
    slot,
    nodeId: slot * 10,
    deviceSerial: 'SER',
  });

  it('writes back device samples only and says what was left out', async () => {
    const writeBack = vi.fn();
    const h = await harness(
      [
        ['d1.wav', '1'],
        ['mine.wav', '1'],
        ['d2.wav', '1'],
      ],
      {
        origins: [origin(3), undefined, origin(4)],
        output: { type: 'write_back_device', writeBackPlacement: 'overwrite' },
      },
      { onDeviceWriteBackReady: writeBack },
    );
    await h.runner.startBatch();
    expect(writeBack).toHaveBeenCalledTimes(1);
    const [samples, placement] = writeBack.mock.calls[0];
    expect(placement).toBe('overwrite');
    expect(
      samples.map((s: { originSlot: number; sampleName: string }) => [s.originSlot, s.sampleName]),
    ).toEqual([
      [3, 'd1'],
      [4, 'd2'],
    ]);
    expect(h.notices.map((n) => [n.title, n.message])).toEqual([
      [
        'Some files not written back',
        '1 imported file cannot be written back (only samples loaded from the device can). 2 device samples will be written.',
      ],
    ]);
  });

  it('reports imported-only and too-long write-backs', async () => {
    const writeBack = vi.fn();
    const imported = await harness(
      [['a.wav', '1']],
      { output: { type: 'write_back_device' } },
      { onDeviceWriteBackReady: writeBack },
    );
    await imported.runner.startBatch();
    expect(imported.notices.map((n) => n.title)).toEqual([
      'Some files not written back',
      'Nothing to write back',
    ]);

    const long = await harness(
      [['song.wav', '100']],
      {
        origins: [origin(5)],
        output: { type: 'write_back_device' },
        handling: { mode: 'auto_split', rememberChoice: true },
      },
      { onDeviceWriteBackReady: writeBack },
    );
    await long.runner.startBatch();
    expect(long.notices.map((n) => [n.title, n.message])).toEqual([
      [
        'Samples too long to write back',
        '1 sample exceeds the 40s device limit after processing (song.wav). Use the trim or pitch-up long-sample handling, or export as ZIP.',
      ],
    ]);
    expect(writeBack).not.toHaveBeenCalled();
  });

  it('writes back a 60 s sample at 2x speed (30 s on the device)', async () => {
    const writeBack = vi.fn();
    const h = await harness(
      [['pad.wav', '60']],
      {
        origins: [origin(9)],
        output: { type: 'write_back_device', writeBackPlacement: 'free_slots' },
        handling: { mode: 'auto_split', rememberChoice: true },
      },
      { onDeviceWriteBackReady: writeBack },
    );
    h.store.dispatch({ type: 'UPDATE_GLOBAL_SETTINGS', payload: { octaveUp: true } });
    await h.runner.startBatch();
    expect(writeBack.mock.calls[0][0][0]).toMatchObject({ originSlot: 9, sampleRate: 2 * RATE });
  });

  it('hands 24-bit results over as 16-bit data, named without extension', async () => {
    const upload = vi.fn<(results: BatchRunResult[]) => void>();
    const h = await harness(
      [['kick.wav', '1']],
      { output: { type: 'upload_device' } },
      { onDeviceUploadReady: upload },
    );
    h.store.dispatch({
      type: 'UPDATE_GLOBAL_SETTINGS',
      payload: { bitDepth: 24, outputPrefix: 'x_' },
    });
    await h.runner.startBatch();
    const results = upload.mock.calls[0][0];
    expect(parseWavFile(results[0].outputWav)?.bitsPerSample).toBe(24);
    const batch = await buildUploadBatch(results, h.store.getState().globalSettings);
    const sample = batch.samples[0];
    expect([sample.sampleName, sample.format, sample.bitDepth, sample.sampleRate]).toEqual([
      'kick',
      's16',
      16,
      RATE,
    ]);
    const header = parseWavFile(sample.wavData);
    expect(header?.bitsPerSample).toBe(16);
    expect((header?.dataEnd ?? 0) - (header?.dataStart ?? 0)).toBe(
      results[0].processedBuffer.length * 2,
    );
    expect(batch.presetName).toBe('Batch Processed');
  });
});

describe('ZIP delivery failures', () => {
  it('ends the run with "Export Failed" when saving throws, and is silent when cancelled', async () => {
    for (const outcome of ['throw', 'cancel'] as const) {
      const h = await harness([['a.wav', '1']]);
      const notices: BatchNotice[] = [];
      const runner = new BatchRunner({
        getState: h.store.getState,
        dispatch: h.store.dispatch,
        decode: fakeDecode,
        deliver: (results) =>
          deliverBatchResults(results, {
            read: h.store.getState,
            dispatch: h.store.dispatch,
            notify: (n) => notices.push(n),
            saveZip: async () => {
              if (outcome === 'throw') throw new Error('Disk full');
              return { kind: 'cancelled' };
            },
          }),
      });
      await runner.startBatch();
      expect(h.store.getState().isProcessing).toBe(false);
      expect(h.store.getState().queue[0].outputWav).toBeUndefined();
      if (outcome === 'throw') {
        expect(notices).toEqual([
          expect.objectContaining({ title: 'Export Failed', color: 'red' }),
        ]);
        expect(notices[0].message).toContain('Disk full');
      } else expect(notices).toEqual([]);
    }
  });
});
