import { describe, expect, it } from 'vitest';
import { editorModeFor, planEditorOpening } from './editorOpening';

describe('the editor mode a device sound opens in', () => {
  it.each([
    ['multi sample mode', { 'sample.mode': 'multi' }, 'multisample'],
    ['the older sample mode key', { samplemode: 'multi', 'sound.playmode': 'key' }, 'multisample'],
    ['regions without a sample mode', { regions: [{}] }, 'multisample'],
    ['loop play mode', { 'sound.playmode': 'loop' }, 'loop'],
    ['key play mode', { 'sound.playmode': 'key' }, 'pitched'],
    ['legato play mode', { 'sound.playmode': 'legato' }, 'pitched'],
    ['no play mode but a loop', { 'sound.loopstart': 1000, 'sound.loopend': 5000 }, 'loop'],
    [
      'no play mode and an empty loop',
      { 'sound.loopstart': 5000, 'sound.loopend': 5000 },
      'single',
    ],
    [
      'oneshot with a loop stays single',
      { 'sound.playmode': 'oneshot', 'sound.loopstart': 0, 'sound.loopend': 9 },
      'single',
    ],
    ['nothing known', {}, 'single'],
  ])('%s', (_name, metadata, mode) => {
    expect(editorModeFor(metadata)).toBe(mode);
  });
});

describe('opening a sound in the editor', () => {
  const base = { slot: 12, displayName: 'Pad', sampleRate: 46875, channels: 1 };

  it('a looped one-shot opens as a loop with its points in seconds', () => {
    const plan = planEditorOpening({
      ...base,
      metadata: {
        'sound.loopstart': 1000,
        'sound.loopend': 5000,
        'sound.bpm': 120,
        'time.mode': 'bpm',
      },
      data: new Uint8Array(20000),
    });
    expect(plan.mode).toBe('loop');
    expect(plan.loopStart).toBeCloseTo(0.0213, 4);
    expect(plan.loopEnd).toBeCloseTo(0.1067, 4);
    expect(plan.root).toBe(60);
    expect(plan).toMatchObject({ bpm: 120, bpmSync: true, presetName: 'Pad', zones: [] });
  });

  it('an unnamed sound gets the slot as its preset name and no tempo without a valid bpm', () => {
    const plan = planEditorOpening({
      ...base,
      displayName: '',
      metadata: { 'sound.bpm': 0, 'time.mode': 'bpm' },
      data: new Uint8Array(8),
    });
    expect(plan.presetName).toBe('sample_12');
    expect(plan.bpm).toBeUndefined();
    expect(plan.bpmSync).toBe(false);
  });

  it('multisample zones skip the guard silence of later zones and keep their keys and loops', () => {
    // stereo 16-bit: 4 bytes a frame; zone 2 starts with 3 silent frames
    const frames = 400;
    const data = new Uint8Array(frames * 4).fill(7);
    data.fill(0, 100 * 4, 103 * 4);
    const plan = planEditorOpening({
      ...base,
      channels: 2,
      metadata: {
        'sound.playmode': 'key',
        'envelope.release': 40,
        regions: [
          {
            'sample.start': 0,
            'sample.end': 100,
            'sound.rootnote': 48,
            'sample.lokey': 0,
            'sample.hikey': 54,
          },
          {
            'sample.start': 100,
            'sample.end': 300,
            'sound.rootnote': 60,
            'sample.lokey': 55,
            'sample.hikey': 127,
            'sound.loopstart': 150,
            'sound.loopend': 250,
          },
          // outside the data: left out
          { 'sample.start': 300, 'sample.end': 900, 'sound.rootnote': 72 },
        ],
      },
      data,
    });
    expect(plan.mode).toBe('multisample');
    expect(plan.zones.map((z) => [z.root, z.startByte, z.endByte])).toEqual([
      [48, 0, 400],
      [60, 103 * 4, 300 * 4],
    ]);
    expect(plan.zones[1].loopStart).toBeCloseTo(47 / 46875, 9);
    expect(plan.zones[1].loopEnd).toBeCloseTo(147 / 46875, 9);
    expect(plan.zones[0].loopStart).toBe(-1);
    expect(plan.soundSettings).toMatchObject({
      'sound.playmode': 'key',
      'envelope.release': 40,
      'envelope.attack': 0,
      'sample.mode': 'multi',
    });
  });

  it('regions whose keys the editor cannot reproduce are flagged', () => {
    const region = (root: number, lo: number, hi: number, start: number) => ({
      'sample.start': start,
      'sample.end': start + 10,
      'sound.rootnote': root,
      'sample.lokey': lo,
      'sample.hikey': hi,
    });
    const open = (regions: object[]) =>
      planEditorOpening({ ...base, metadata: { regions }, data: new Uint8Array(100).fill(1) });
    // a gap between the zones (61..63 covered by nobody) cannot be laid out as it was
    expect(open([region(48, 0, 60, 0), region(72, 64, 127, 10)]).zonesAdjusted).toBe(true);
    expect(open([region(48, 0, 60, 0), region(72, 61, 127, 10)]).zonesAdjusted).toBe(false);
  });
});
