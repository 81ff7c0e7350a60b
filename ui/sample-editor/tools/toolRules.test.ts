// The chop refusals and hints, slice naming and rooting, trimming to markers and the batch loop.
import { describe, expect, it } from 'vitest';
import { bufferFromChannels } from '../../audio';
import { equalChopHint, equalChopRefusal, sliceLoads, sliceName } from './chopRules';
import { runBatch } from './operations';
import { canTrimToMarkers, planTrimToMarkers } from './trimRules';

describe('equal chop', () => {
  it.each([
    // mode, seconds, count, refused title or null, hint fragment
    ['multisample', 0.3, 16, 'Slices Too Short', 'too short to play back'],
    ['multisample', 0.3, 8, null, 'lose some of their start to the device lead-in'],
    ['multisample', 2, 8, null, 'even slices of about 250ms, snapped to zero crossings.'],
    ['kit', 2, 12, null, 'Drum Kit mode shows 12 pads, but only 8 assigned samples export'],
    ['kit', 2, 13, 'Too Many Slices', ''],
    ['multisample', 2, 25, 'Too Many Slices', ''],
  ] as const)('%s, %ss into %i', (mode, seconds, count, refusal, hint) => {
    expect(equalChopRefusal(mode, seconds, count)?.title ?? null).toBe(refusal);
    if (hint) expect(equalChopHint(mode, seconds, count).text).toContain(hint);
  });

  it('says how short the refused slices would be', () => {
    expect(equalChopRefusal('multisample', 0.3, 16)?.message).toBe(
      '16 slices of this sample would be 19ms each — too short to play back cleanly.  Use fewer slices or a longer sample.',
    );
    expect(equalChopHint('multisample', 0.3, 16)).toEqual({
      text: 'Each slice would be 19ms — too short to play back. Use fewer slices.',
      error: true,
    });
  });
});

describe('slices', () => {
  it('names slices from the source without its extension, two digits from 01', () => {
    expect(sliceName('Break.loop.wav', 0)).toBe('Break.loop_slice01.wav');
    expect(sliceName('kick', 11)).toBe('kick_slice12.wav');
  });

  it('copies each region of every channel and roots it by mode', () => {
    const left = Float32Array.from({ length: 100 }, (_, i) => i);
    const right = Float32Array.from({ length: 100 }, (_, i) => -i);
    const source = bufferFromChannels([left, right], 100);
    const regions = [
      { start: 0, end: 0.255 },
      { start: 0.255, end: 1 },
    ];
    const pads = [57, 58, 59, 64, 65];
    const melodic = sliceLoads(source, 'a.wav', regions, 'multisample', pads);
    const kit = sliceLoads(source, 'a.wav', regions, 'kit', pads);
    expect(melodic.map((l) => l.rootNoteOverride)).toEqual([60, 61]);
    expect(kit.map((l) => l.rootNoteOverride)).toEqual([57, 58]);
    const second = melodic[1].audioBuffer as AudioBuffer;
    // floor(0.255 × 100) = 25 up to floor(1 × 100) = 100
    expect(second.length).toBe(75);
    expect(second.getChannelData(0)[0]).toBe(25);
    expect(second.getChannelData(1)[74]).toBe(-99);
    expect(melodic[0].metadata).toMatchObject({ bitDepth: 16, channels: 2, hasLoopData: false });
    expect(melodic[0].file?.name).toBe('a_slice01.wav');
    // the source is left as it was
    expect(source.getChannelData(0)[25]).toBe(25);
  });
});

describe('trim to markers', () => {
  const base = { inPoint: 0, outPoint: 2, loopStart: 0, loopEnd: 0, duration: 2 };
  it.each([
    ['markers at the ends', base, 'Markers already cover the full sample.'],
    ['markers together', { ...base, inPoint: 1, outPoint: 1.0005 }, 'Move them apart first.'],
  ])('refuses %s', (_, points, message) => {
    const plan = planTrimToMarkers(points);
    expect(plan.refused?.message).toContain(message);
  });

  it.each([
    // loop, expected loop in the trimmed sample
    ['a loop wholly before the new start is cleared', [0.1, 0.4], [-1, -1]],
    ['no loop stays no loop', [-1, -1], [-1, -1]],
    ['a loop inside moves with the start', [0.75, 1.25], [0.25, 0.75]],
    ['a loop reaching past the end is clamped', [1.2, 1.9], [0.7, 1]],
  ] as const)('%s', (_, [loopStart, loopEnd], [newStart, newEnd]) => {
    const plan = planTrimToMarkers({ ...base, inPoint: 0.5, outPoint: 1.5, loopStart, loopEnd });
    if (plan.refused) throw new Error('refused');
    expect([plan.start, plan.end]).toEqual([0.5, 1.5]);
    expect(plan.loopStart).toBeCloseTo(newStart, 9);
    expect(plan.loopEnd).toBeCloseTo(newEnd, 9);
  });

  it('is offered once a marker has moved by more than a millisecond', () => {
    expect(canTrimToMarkers({ ...base, inPoint: 0.0005 })).toBe(false);
    expect(canTrimToMarkers({ ...base, outPoint: 1.99 })).toBe(true);
  });
});

describe('apply to all', () => {
  it('skips samples without audio, counts failures and goes on', async () => {
    const written: number[] = [];
    const progress: string[] = [];
    const buffer = bufferFromChannels([new Float32Array(4)], 4);
    const result = await runBatch({
      items: [
        { index: 0, name: 'a', buffer },
        { index: 1, name: 'b', buffer: null },
        { index: 2, name: 'c', buffer },
        { index: 3, name: 'd', buffer },
      ],
      run: async (b) =>
        written.length === 1 && progress.length === 2
          ? { success: false, error: 'x' }
          : { success: true, result: b },
      write: (index) => written.push(index),
      onProgress: (i, n, name) => progress.push(`${i}/${n} ${name}`),
    });
    expect(progress).toEqual(['1/3 a', '2/3 c', '3/3 d']);
    expect(written).toEqual([0, 3]);
    expect(result).toEqual({ processed: 2, failed: 1, total: 3 });
  });
});
