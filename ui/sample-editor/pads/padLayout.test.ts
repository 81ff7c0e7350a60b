import { describe, expect, it } from 'vitest';
import { KIT_PAD_MIDI_NOTES } from '../state/scales';
import { listOf, loadAction, stateWith } from '../state/testFixtures';
import { kitPadRoots } from '../zones/kitRoots';
import { nearestRootOfPitchClass, padSampleIndex, shiftRootByOctave } from './padLayout';

describe('pad layout', () => {
  it.each([
    [60, 2, 62],
    [60, 11, 59],
    [67, 0, 72],
    [66, 0, 60], // a tie keeps the octave of the current root
    [65, 0, 60],
    [2, 11, 11], // the B below does not exist
    [126, 1, 121],
  ])('root %i moved to pitch class %i gives %i', (current, pc, expected) => {
    expect(nearestRootOfPitchClass(current, pc)).toBe(expected);
  });

  it.each([
    [60, 1, 'C3', 72],
    [120, 1, 'C3', 120], // 132 is past the last key
    [0, -1, 'C3', 0],
    [12, -1, 'C4', 0],
    [107, 1, 'C4', 119],
    [115, 1, 'C4', 115], // would be octave 9 under C4
  ] as const)('root %i by %i octaves under %s is %i', (root, by, mapping, expected) => {
    expect(shiftRootByOctave(root, by, mapping)).toBe(expected);
  });

  it('a pad holds the first list sample on its note', () => {
    const state = listOf('kit', [60, 62, 60]);
    const padRoots = kitPadRoots(state.multisampleFiles, KIT_PAD_MIDI_NOTES);
    expect(padSampleIndex(padRoots, 60)).toBe(0);
    expect(padSampleIndex(padRoots, 61)).toBe(-1);
  });

  it('samples without a root sit on the free pads the export gives them, in list order', () => {
    // Brought over from the Melodic layout: two unrooted samples, one on the first pad's note,
    // one without audio (not exported, so on no pad).
    const state = stateWith(
      'kit',
      loadAction('a.wav'),
      loadAction('b.wav', { root: KIT_PAD_MIDI_NOTES[0] }),
      loadAction('c.wav'),
      loadAction('d.wav', { loaded: false }),
    );
    const names = state.multisampleFiles.map((f) => f.name);
    const padRoots = kitPadRoots(state.multisampleFiles, KIT_PAD_MIDI_NOTES);
    const onPad = (grid: number) => names[padSampleIndex(padRoots, KIT_PAD_MIDI_NOTES[grid])];
    expect([onPad(0), onPad(1), onPad(2), onPad(3)]).toEqual([
      'b.wav',
      'a.wav',
      'c.wav',
      undefined,
    ]);
    expect(padRoots[names.indexOf('d.wav')]).toBe(-1);
    // The document itself keeps the unknown roots for the Melodic layout.
    expect(state.multisampleFiles.filter((f) => f.rootNote === -1)).toHaveLength(3);
  });
});
