import { describe, expect, it, vi } from 'vitest';
import type { RecoverableSession } from '../../core';
import { buildQueueItems } from './addFiles';
import { batchProcessorReducer } from './reducer';
import { createBatchSessionSaver } from './sessionSaver';
import { buildBatchSessionState, restoredBatchState } from './session';
import {
  DEFAULT_BATCH_SETTINGS,
  INITIAL_BATCH_STATE,
  type BatchAction,
  type BatchProcessorState,
  type BatchQueueItem,
} from './types';

const item = (id: string, extra: Partial<BatchQueueItem> = {}): BatchQueueItem => ({
  id,
  file: new File(['x'], `${id}.wav`),
  filename: `${id}.wav`,
  duration: 1,
  sampleRate: 44100,
  channels: 1,
  bitDepth: 16,
  status: 'ready',
  useGlobalSettings: true,
  progress: 0,
  ...extra,
});

const withQueue = (queue: BatchQueueItem[], extra: Partial<BatchProcessorState> = {}) => ({
  ...INITIAL_BATCH_STATE,
  queue,
  ...extra,
});

const run = (state: BatchProcessorState, ...actions: BatchAction[]) =>
  actions.reduce(batchProcessorReducer, state);

describe('batch reducer', () => {
  it('reorders, clears by status and keeps the other running count', () => {
    const s = withQueue([item('a'), item('b'), item('c')]);
    expect(
      run(s, { type: 'REORDER_QUEUE', payload: { fromIndex: 0, toIndex: 2 } }).queue.map(
        (i) => i.id,
      ),
    ).toEqual(['b', 'c', 'a']);
    expect(run(s, { type: 'REORDER_QUEUE', payload: { fromIndex: 5, toIndex: 0 } })).toBe(s);

    const mixed = withQueue(
      [
        item('a', { status: 'complete' }),
        item('b', { status: 'error' }),
        item('c', { status: 'complete' }),
      ],
      { completedCount: 2, errorCount: 1 },
    );
    const cleared = run(mixed, { type: 'CLEAR_COMPLETED' });
    expect(cleared.queue.map((i) => i.id)).toEqual(['b']);
    expect([cleared.completedCount, cleared.errorCount]).toEqual([0, 1]);
    const noErrors = run(mixed, { type: 'CLEAR_ERRORS' });
    expect(noErrors.queue.map((i) => i.id)).toEqual(['a', 'c']);
    expect([noErrors.completedCount, noErrors.errorCount]).toEqual([2, 0]);
  });

  it('keeps a write-back placement until it is replaced and merges long-sample handling', () => {
    const s = run(
      INITIAL_BATCH_STATE,
      {
        type: 'SET_OUTPUT_MODE',
        payload: { type: 'write_back_device', writeBackPlacement: 'overwrite' },
      },
      { type: 'SET_OUTPUT_MODE', payload: { type: 'export_zip' } },
      { type: 'SET_LONG_SAMPLE_HANDLING', payload: { rememberChoice: true } },
    );
    expect(s.outputMode).toEqual({ type: 'export_zip', writeBackPlacement: 'overwrite' });
    expect(s.longSampleHandling).toEqual({ mode: 'ask', rememberChoice: true });
  });

  it('walks an item through a run and counts outcomes', () => {
    const wav = new Uint8Array([1]);
    const buffer = {} as AudioBuffer;
    let s = run(
      withQueue([item('a'), item('b')], { error: 'old' }),
      { type: 'START_BATCH' },
      { type: 'ITEM_PROCESSING_START', payload: 'a' },
      { type: 'ITEM_PROCESSING_PROGRESS', payload: { id: 'a', progress: 40 } },
    );
    expect(s.queue[0]).toMatchObject({ status: 'processing', progress: 40 });
    expect([s.currentItemId, s.error, s.isProcessing]).toEqual(['a', null, true]);
    s = run(
      s,
      { type: 'ITEM_PROCESSING_COMPLETE', payload: { id: 'a', buffer, wav } },
      { type: 'ITEM_PROCESSING_ERROR', payload: { id: 'b', error: 'bad' } },
    );
    expect(s.queue[0]).toMatchObject({ status: 'complete', progress: 100, outputWav: wav });
    expect(s.queue[1]).toMatchObject({ status: 'error', errorMessage: 'bad' });
    expect([s.completedCount, s.errorCount]).toEqual([1, 1]);
    s = run(s, { type: 'CLEAR_PROCESSED_DATA' });
    expect(s.queue[0].outputWav).toBeUndefined();
    expect(s.queue[0].status).toBe('complete');
    s = run(s, { type: 'STOP_BATCH' }, { type: 'RESET_BATCH' });
    expect(s.queue.map((i) => [i.status, i.progress, i.errorMessage])).toEqual([
      ['ready', 0, undefined],
      ['ready', 0, undefined],
    ]);
    expect([s.isProcessing, s.currentItemId, s.completedCount]).toEqual([false, null, 0]);
  });

  it('pauses when the long-sample dialog opens and clears cleared markers', () => {
    const a = item('a', { loopStart: 1, loopEnd: 2 });
    const s = run(
      withQueue([a], { isProcessing: true }),
      { type: 'OPEN_LONG_SAMPLE_MODAL', payload: a },
      {
        type: 'UPDATE_ITEM_MARKERS',
        payload: { id: 'a', markers: { startMarker: 0, endMarker: 1 } },
      },
    );
    expect([s.showLongSampleModal, s.isPaused, s.longSampleDecisionItem?.id]).toEqual([
      true,
      true,
      'a',
    ]);
    expect(s.queue[0]).toMatchObject({ startMarker: 0, endMarker: 1 });
    expect('loopStart' in s.queue[0]).toBe(false);
    expect(run(s, { type: 'NOPE' } as unknown as BatchAction)).toBe(s);
  });
});

describe('per-item override', () => {
  const update = (s: BatchProcessorState, settings: object) =>
    run(s, { type: 'UPDATE_ITEM_SETTINGS', payload: { id: 'a', settings } });

  it('switches to custom settings even when nothing differs, without edited keys', () => {
    const s = update(withQueue([item('a')]), { envelopeRelease: 255, pitchShift: 0 });
    expect(s.queue[0].useGlobalSettings).toBe(false);
    expect(s.queue[0].customSettings).toEqual(DEFAULT_BATCH_SETTINGS);
    expect(s.queue[0].editedSlotSettings).toBeUndefined();
  });

  it('only grows the edited set, in slot-key order, until reset', () => {
    let s = update(withQueue([item('a')]), { envelopeRelease: 100, normalize: false });
    s = update(s, { envelopeRelease: 255, sampleMode: 'key' });
    expect(s.queue[0].editedSlotSettings).toEqual(['sampleMode', 'envelopeRelease']);
    expect(s.queue[0].customSettings).toMatchObject({ envelopeRelease: 255, normalize: false });
    // The base is the item's own copy, not the globals changed meanwhile.
    s = run(s, { type: 'UPDATE_GLOBAL_SETTINGS', payload: { legato: true } });
    s = update(s, { legato: false });
    expect(s.queue[0].editedSlotSettings).toEqual(['sampleMode', 'envelopeRelease']);
    s = run(s, { type: 'RESET_ITEM_SETTINGS', payload: 'a' });
    expect(s.queue[0]).toMatchObject({ useGlobalSettings: true });
    expect(s.queue[0].customSettings).toBeUndefined();
    expect(s.queue[0].editedSlotSettings).toBeUndefined();
  });
});

describe('adding files', () => {
  const decode = vi.fn(async (file: File) => {
    if (file.name.startsWith('bad')) throw new Error('Unable to decode audio data');
    if (file.name.startsWith('blank')) throw {};
    return { duration: 2, sampleRate: 44100, numberOfChannels: 2 };
  });

  it('leaves undecodable files out, logged and listed, and keeps the rest in order with their origins', async () => {
    const log = vi.fn();
    let n = 0;
    const files = ['a.wav', 'bad.wav', 'c.wav'].map((name) => new File(['x'], name));
    const { items, rejected } = await buildQueueItems(
      files,
      [{ slot: 1, nodeId: 11 }, { slot: 2, nodeId: 12 }, undefined],
      { decode, log, newId: () => `id${n++}` },
    );
    expect(items.map((i) => [i.filename, i.deviceOrigin?.slot, i.channels, i.bitDepth])).toEqual([
      ['a.wav', 1, 2, 16],
      ['c.wav', undefined, 2, 16],
    ]);
    expect(rejected).toEqual([
      {
        filename: 'bad.wav',
        reason: 'It could not be read as audio (Unable to decode audio data).',
      },
    ]);
    expect(log).toHaveBeenCalledWith('Failed to add file bad.wav:', expect.any(Error));
    expect((log.mock.calls[0][1] as Error).message).toBe(
      'Failed to read audio metadata: Unable to decode audio data',
    );
  });

  it('gives a failure without a message as "Unknown error" and makes nothing of bad files only', async () => {
    const log = vi.fn();
    const { items, rejected } = await buildQueueItems([new File(['x'], 'blank.wav')], undefined, {
      decode,
      log,
    });
    expect(items).toEqual([]);
    expect(rejected[0].reason).toBe('It could not be read as audio (Unknown error).');
    expect((log.mock.calls[0][1] as Error).message).toBe(
      'Failed to read audio metadata: Unknown error',
    );
  });
});

describe('saved sessions', () => {
  const session = (state: object, type = 'batch_processor') =>
    ({
      metadata: { id: 'x', type, createdAt: 1, updatedAt: 1, lastAction: '', itemCount: 1 },
      state,
    }) as unknown as RecoverableSession;
  const savedOf = (extra: Partial<BatchProcessorState> = {}) =>
    buildBatchSessionState(withQueue([], extra));

  it.each([
    [48000, 22050],
    [32000, 32000],
    [46875, 46875],
  ])('a saved rate of %i comes back as %i', (saved, restored) => {
    const result = restoredBatchState(
      session(savedOf({ globalSettings: { ...DEFAULT_BATCH_SETTINGS, sampleRate: saved } })),
    );
    expect(result?.state.globalSettings?.sampleRate).toBe(restored);
  });

  it('saves only the lasting fields and restores File items with the remembered mode', () => {
    const state = withQueue(
      [
        item('a', {
          status: 'complete',
          progress: 100,
          outputWav: new Uint8Array(4),
          errorMessage: 'x',
          startMarker: 0.5,
          deviceOrigin: { slot: 3, nodeId: 9, deviceSerial: 'S1' },
        }),
      ],
      { longSampleHandling: { mode: 'trim', rememberChoice: true }, completedCount: 1 },
    );
    const saved = buildBatchSessionState(state);
    expect(Object.keys(saved.queue[0]).sort()).toEqual(
      [
        'bitDepth',
        'channels',
        'deviceOrigin',
        'duration',
        'file',
        'filename',
        'id',
        'sampleRate',
        'startMarker',
        'status',
        'useGlobalSettings',
      ].sort(),
    );
    expect(saved.progress).toEqual({ completedCount: 1, errorCount: 0 });
    const restored = restoredBatchState(session(saved));
    expect(restored?.state.queue?.map((i) => [i.id, i.status, i.progress])).toEqual([
      ['a', 'ready', 0],
    ]);
    expect(restored?.state.longSampleHandling).toEqual({ mode: 'trim', rememberChoice: true });
    expect(restored?.state.completedCount).toBe(0);
    expect(restoredBatchState(session(saved, 'autosampler'))).toBeNull();
  });

  it.each<[string, (saved: Record<string, unknown>) => unknown, string]>([
    [
      'an item whose file did not come back as a file',
      (saved) => ({
        ...saved,
        queue: [
          ...(saved.queue as object[]),
          { ...(saved.queue as object[])[0], id: 'b', file: {} },
        ],
      }),
      'entry state.queue[1], field "file" holds an object where a file belongs',
    ],
    [
      'a setting of the wrong kind',
      (saved) => ({
        ...saved,
        globalSettings: { ...(saved.globalSettings as object), pan: 'left' },
      }),
      'entry state.globalSettings, field "pan" holds the text "left" where a number belongs',
    ],
    [
      'an output that is not one of the three',
      (saved) => ({ ...saved, outputMode: { type: 'email' } }),
      'entry state.outputMode, field "type" holds the text "email" where one of',
    ],
  ])('restores nothing of a session with %s, and names it', (_, damage, named) => {
    const saved = buildBatchSessionState(withQueue([item('a')])) as unknown as Record<
      string,
      unknown
    >;
    expect(() => restoredBatchState(session(damage(saved) as object))).toThrow(named);
  });

  it('saves 1.5 s after the last change, at once when a run starts, never an empty queue', () => {
    vi.useFakeTimers();
    try {
      const save = vi.fn();
      const saver = createBatchSessionSaver({ save, remove: vi.fn() });
      const one = withQueue([item('a')]);
      saver.onState(one, run(one, { type: 'RENAME_ITEM', payload: { id: 'a', filename: 'b' } }));
      vi.advanceTimersByTime(1000);
      const renamed = run(one, { type: 'RENAME_ITEM', payload: { id: 'a', filename: 'c' } });
      saver.onState(one, renamed);
      vi.advanceTimersByTime(1000);
      expect(save).not.toHaveBeenCalled();
      vi.advanceTimersByTime(600);
      expect(save).toHaveBeenCalledTimes(1);
      expect(save.mock.calls[0].slice(1)).toEqual([1, '1 file in queue']);

      const moved = run(renamed, {
        type: 'UPDATE_ITEM_MARKERS',
        payload: { id: 'a', markers: { startMarker: 0.2, endMarker: 0.8 } },
      });
      saver.onState(renamed, moved);
      const started = run(moved, { type: 'START_BATCH' });
      saver.onState(moved, started);
      expect(save).toHaveBeenCalledTimes(2);
      vi.advanceTimersByTime(5000);
      expect(save).toHaveBeenCalledTimes(2);

      const cleared = run(moved, { type: 'CLEAR_QUEUE' });
      saver.onState(
        moved,
        run(moved, { type: 'RENAME_ITEM', payload: { id: 'a', filename: 'd' } }),
      );
      saver.onState(moved, cleared);
      vi.advanceTimersByTime(5000);
      expect(save).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('long sources are asked about when they are added', () => {
  const long = (id: string, seconds = 60) => item(id, { duration: seconds });

  it('marks each source over 40 s and asks about the first; a 40 s source is not long', () => {
    const s = run(INITIAL_BATCH_STATE, {
      type: 'ADD_FILES',
      payload: [item('a'), long('b'), item('c', { duration: 40 }), long('d')],
    });
    expect(s.queue.map((i) => i.status)).toEqual(['ready', 'long_sample', 'ready', 'long_sample']);
    expect([s.showLongSampleModal, s.longSampleDecisionItem?.id, s.isPaused]).toEqual([
      true,
      'b',
      false,
    ]);
    // the answer stays on the item and the next question opens
    const answered = run(
      s,
      { type: 'ITEM_LONG_SAMPLE_DECISION', payload: { id: 'b', decision: 'trim' } },
      { type: 'CLOSE_LONG_SAMPLE_MODAL' },
    );
    expect(answered.queue[1]).toMatchObject({ status: 'ready', longSampleDecision: 'trim' });
    expect(answered.longSampleDecisionItem?.id).toBe('d');
    // a cancelled question is not put again
    const cancelled = run(answered, { type: 'CLOSE_LONG_SAMPLE_MODAL' });
    expect([cancelled.showLongSampleModal, cancelled.queue[3].status]).toEqual([
      false,
      'long_sample',
    ]);
  });

  it('asks nothing under a remembered choice, and a choice remembered now settles those waiting', () => {
    const remembered = withQueue([], {
      longSampleHandling: { mode: 'trim', rememberChoice: true },
    });
    const s = run(remembered, { type: 'ADD_FILES', payload: [long('a')] });
    expect([s.queue[0].status, s.showLongSampleModal]).toEqual(['ready', false]);

    const asking = run(INITIAL_BATCH_STATE, { type: 'ADD_FILES', payload: [long('a'), long('b')] });
    const settled = run(
      asking,
      { type: 'ITEM_LONG_SAMPLE_DECISION', payload: { id: 'a', decision: 'skip' } },
      { type: 'SET_LONG_SAMPLE_HANDLING', payload: { mode: 'skip' } },
      { type: 'CLOSE_LONG_SAMPLE_MODAL' },
    );
    expect(settled.queue.map((i) => i.status)).toEqual(['ready', 'ready']);
    expect(settled.showLongSampleModal).toBe(false);
  });

  it('asks about restored long sources that were never answered, and keeps saved answers', () => {
    const saved = buildBatchSessionState(
      withQueue([long('a'), long('b', 90)], {}),
    ) as unknown as Record<string, unknown>;
    (saved.queue as Record<string, unknown>[])[1].longSampleDecision = 'auto_split';
    const restored = restoredBatchState({
      metadata: {
        id: 's',
        type: 'batch_processor',
        createdAt: 1,
        updatedAt: 1,
        lastAction: '',
        itemCount: 2,
      },
      state: saved,
    } as unknown as RecoverableSession);
    const s = run(INITIAL_BATCH_STATE, { type: 'RECOVER_SESSION', payload: restored!.state });
    expect(s.queue.map((i) => [i.status, i.longSampleDecision])).toEqual([
      ['long_sample', undefined],
      ['ready', 'auto_split'],
    ]);
    expect(s.longSampleDecisionItem?.id).toBe('a');
  });
});

describe('saving when the page goes', () => {
  it('writes a change still inside its quiet time at once, and nothing when none waits', () => {
    vi.useFakeTimers();
    try {
      const save = vi.fn();
      const saver = createBatchSessionSaver({ save, remove: vi.fn() });
      saver.flush();
      expect(save).not.toHaveBeenCalled();
      const one = withQueue([item('a')]);
      saver.onState(INITIAL_BATCH_STATE, one);
      saver.flush();
      expect(save).toHaveBeenCalledTimes(1);
      expect(save.mock.calls[0].slice(1)).toEqual([1, '1 file in queue']);
      // the timer it replaced does not save a second time
      vi.advanceTimersByTime(5000);
      expect(save).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
