import { afterEach, describe, expect, it, vi } from 'vitest';
import { createInitialState } from './initialState';
import { multisampleReducer } from './reducer';
import { assigned, listOf, loadAction, roots, stateWith } from './testFixtures';
import type { MultisampleAction, MultisampleState } from './types';

afterEach(() => vi.restoreAllMocks());

type Case = [
  name: string,
  before: () => MultisampleState,
  action: MultisampleAction,
  check: (after: MultisampleState, before: MultisampleState) => void,
];

const unchanged = (after: MultisampleState, before: MultisampleState) => expect(after).toBe(before);

const cases: Case[] = [
  [
    'a file name gives the root under C3',
    () => stateWith('multisample'),
    loadAction('Strings C1.wav'),
    (s) => expect([s.multisampleFiles[0].rootNote, s.multisampleFiles[0].note]).toEqual([36, 'C1']),
  ],
  [
    'a root out of range in the name gives no root',
    () => stateWith('multisample'),
    loadAction('Pad 120.wav'),
    (s) => expect([s.multisampleFiles[0].rootNote, s.multisampleFiles[0].note]).toEqual([-1, '']),
  ],
  [
    'only the first token of a name counts',
    () => stateWith('multisample'),
    loadAction('Bass 2 A1.wav'),
    (s) => expect(s.multisampleFiles[0].rootNote).toBe(-1),
  ],
  [
    'the override beats the sampler chunk and the name',
    () => stateWith('multisample'),
    loadAction('Strings C1.wav', { root: 50, rootNoteOverride: 70 }),
    (s) => expect(s.multisampleFiles[0].rootNote).toBe(70),
  ],
  [
    'loads keep the list sorted with unknown roots last',
    () => listOf('multisample', [-1, 64, 40]),
    loadAction('x.wav', { root: 50 }),
    (s) => expect(roots(s)).toEqual([40, 50, 64, -1]),
  ],
  [
    'the ninth sample is loaded unassigned',
    () => listOf('multisample', [30, 31, 32, 33, 34, 35, 36, 37]),
    loadAction('x.wav', { root: 38 }),
    (s) => expect(assigned(s).filter((a) => a).length).toBe(8),
  ],
  [
    'a 25th sample is refused',
    () =>
      listOf(
        'multisample',
        Array.from({ length: 24 }, (_, i) => 30 + i),
      ),
    loadAction('x.wav', { root: 90 }),
    unchanged,
  ],
  [
    'a 13th kit sample is refused',
    () =>
      listOf(
        'kit',
        Array.from({ length: 12 }, (_, i) => 30 + i),
      ),
    loadAction('x.wav', { root: 90 }),
    unchanged,
  ],
  [
    'metadata without a duration is refused',
    () => stateWith('multisample'),
    { type: 'LOAD_FILE', payload: { file: { name: 'a.wav' } as File, metadata: undefined } },
    unchanged,
  ],
  [
    'a single-mode load empties the other single slots',
    () => stateWith('loop', loadAction('a.wav')),
    { type: 'SET_MODE', payload: 'single' },
    (s) => expect([s.singleFile, s.loopFile?.name]).toEqual([null, 'a.wav']),
  ],
  [
    'clearing a listed sample clears only its own selection',
    () => ({ ...listOf('multisample', [40, 50, 60]), selectedMultisampleIndex: 2 }),
    { type: 'CLEAR_FILE', payload: 0 },
    (s) => expect([roots(s), s.selectedMultisampleIndex]).toEqual([[50, 60], 2]),
  ],
  [
    'clearing without a position in a list mode is refused',
    () => listOf('kit', [40]),
    { type: 'CLEAR_FILE' },
    unchanged,
  ],
  [
    'clear all resets name, output and saved settings of the mode',
    () => ({
      ...listOf('multisample', [40]),
      presetName: 'Keys',
      savedModeSettings: {
        multisample: { presetName: 'x', outputSettings: createInitialState('C3').outputSettings },
      },
    }),
    { type: 'CLEAR_ALL_FILES' },
    (s) =>
      expect([s.multisampleFiles, s.presetName, s.savedModeSettings]).toEqual([
        [],
        'New Sample',
        {},
      ]),
  ],
  [
    'a root update re-sorts the list',
    () => listOf('multisample', [40, 50]),
    { type: 'UPDATE_FILE', payload: { index: 0, updates: { rootNote: 70 } } },
    (s) => expect(roots(s)).toEqual([50, 70]),
  ],
  [
    'an update without a position in a list mode is refused',
    () => listOf('multisample', [40]),
    { type: 'UPDATE_FILE', payload: { updates: { inPoint: 0.5 } } },
    unchanged,
  ],
  [
    'single modes update their one sample whatever the position',
    () => stateWith('single', loadAction('a.wav')),
    { type: 'UPDATE_FILE', payload: { index: 7, updates: { inPoint: 0.25 } } },
    (s) => expect(s.singleFile?.inPoint).toBe(0.25),
  ],
  ['BPM 0 is refused', () => stateWith('loop'), { type: 'SET_BPM', payload: 0 }, unchanged],
  [
    'a negative BPM is refused',
    () => stateWith('loop'),
    { type: 'SET_BPM', payload: -3 },
    unchanged,
  ],
  [
    'a non-number BPM through the generic setter is refused',
    () => stateWith('loop'),
    { type: 'SET_GLOBAL_PARAM', payload: { key: 'bpm', value: 'fast' } },
    unchanged,
  ],
  [
    'a valid BPM is kept',
    () => stateWith('loop'),
    { type: 'SET_BPM', payload: 120 },
    (s) => expect(s.globalParams.bpm).toBe(120),
  ],
  [
    'output fields are set by their actions',
    () => stateWith('single'),
    { type: 'SET_BIT_DEPTH', payload: 24 },
    (s) => expect(s.outputSettings.bitDepth).toBe(24),
  ],
  [
    'with 8 assigned, assigning a ninth changes nothing',
    () => listOf('multisample', [30, 31, 32, 33, 34, 35, 36, 37, 38]),
    { type: 'ASSIGN_SAMPLE', payload: 8 },
    unchanged,
  ],
  [
    'unassigning frees a place',
    () => listOf('kit', [30, 31]),
    { type: 'UNASSIGN_SAMPLE', payload: 1 },
    (s) => expect(assigned(s)).toEqual([true, false]),
  ],
  [
    'the zone boundary is rounded and clamped',
    () => listOf('multisample', [40]),
    { type: 'SET_ZONE_BOUNDARY', payload: { fileIndex: 0, hikey: 130.4 } },
    (s) => expect(s.multisampleFiles[0].hikeyOverride).toBe(127),
  ],
  [
    'zone boundaries belong to multisample mode only',
    () => listOf('kit', [40]),
    { type: 'SET_ZONE_BOUNDARY', payload: { fileIndex: 0, hikey: 50 } },
    unchanged,
  ],
  [
    'resetting zones without overrides changes nothing',
    () => listOf('multisample', [40]),
    { type: 'RESET_ZONE_RANGES' },
    unchanged,
  ],
  [
    'distributing chromatically leaves room below 128',
    () => listOf('multisample', Array(10).fill(-1)),
    { type: 'DISTRIBUTE_ROOT_NOTES', payload: { mode: 'chromatic', startNote: 120, endNote: 127 } },
    (s) => expect(roots(s)).toEqual([118, 119, 120, 121, 122, 123, 124, 125, 126, 127]),
  ],
  [
    'distributing a scale keeps roots beyond the notes given',
    () => listOf('kit', [50, 40, 60]),
    { type: 'DISTRIBUTE_ROOT_NOTES', payload: { mode: 'scale', notes: [36, 38] } },
    (s) => expect(roots(s)).toEqual([36, 38, 60]),
  ],
  [
    'reordering moves the selection with the sample',
    () => ({
      ...listOf('kit', [40, 50, 60, 70]),
      selectedMultisampleIndex: 0,
      hoveredFileIndex: 2,
    }),
    { type: 'REORDER_SAMPLES', payload: { fromIndex: 0, toIndex: 3 } },
    (s) =>
      expect([roots(s), s.selectedMultisampleIndex, s.hoveredFileIndex]).toEqual([
        [50, 60, 70, 40],
        3,
        null,
      ]),
  ],
  [
    'reordering shifts a selection in between',
    () => ({ ...listOf('kit', [40, 50, 60, 70]), selectedMultisampleIndex: 2 }),
    { type: 'REORDER_SAMPLES', payload: { fromIndex: 0, toIndex: 3 } },
    (s) => expect(s.selectedMultisampleIndex).toBe(1),
  ],
  [
    'reordering to the same place changes nothing',
    () => listOf('kit', [40, 50]),
    { type: 'REORDER_SAMPLES', payload: { fromIndex: 1, toIndex: 1 } },
    unchanged,
  ],
  [
    'the mapping renames notes, unknown roots stay blank',
    () => ({ ...listOf('multisample', [60, -1]), midiNoteMapping: 'C4' as const }),
    { type: 'SET_MIDI_NOTE_MAPPING', payload: 'C4' },
    (s) => expect(s.multisampleFiles.map((f) => f.note)).toEqual(['C4', '']),
  ],
  [
    'playing positions are a set',
    () => stateWith('kit', { type: 'START_PLAYING_FILE', payload: 2 }),
    { type: 'STOP_PLAYING_FILE', payload: 2 },
    (s) => expect([...s.playingFileIndices]).toEqual([]),
  ],
  [
    'list actions do nothing in single modes',
    () => stateWith('single', loadAction('a.wav')),
    { type: 'OPTIMIZE_ASSIGNMENTS' },
    unchanged,
  ],
  [
    'a batch applies its actions in order',
    () => stateWith('multisample'),
    {
      type: 'BATCH',
      payload: {
        description: 'Chop',
        actions: [loadAction('a.wav', { root: 50 }), loadAction('b.wav', { root: 40 })],
      },
    },
    (s) => expect(roots(s)).toEqual([40, 50]),
  ],
];

describe('multisampleReducer', () => {
  it.each(cases)('%s', (_name, before, action, check) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = before();
    check(multisampleReducer(state, action), state);
  });

  it('says why a refused action was refused', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    multisampleReducer(listOf('kit', Array(12).fill(40)), loadAction('x.wav'));
    multisampleReducer(stateWith('kit'), { type: 'CLEAR_FILE' });
    multisampleReducer(stateWith('kit'), { type: 'LOAD_FILE', payload: {} });
    expect(warn.mock.calls.map((c) => c.join(''))).toEqual([
      'Cannot add more than 12 samples in kit mode',
      'CLEAR_FILE requires index for multisample/kit mode',
    ]);
    expect(error.mock.calls[0][0]).toBe('Invalid metadata provided to LOAD_FILE');
  });
});

describe('switching modes', () => {
  it('carries a single sample into the list, selected, and not back when two are listed', () => {
    const single = stateWith('single', loadAction('a.wav', { root: 45 }));
    const multi = multisampleReducer(
      { ...single, multisampleFiles: listOf('multisample', [40]).multisampleFiles },
      { type: 'SET_MODE', payload: 'multisample', carrySample: true },
    );
    expect([roots(multi), multi.selectedMultisampleIndex, multi.singleFile]).toEqual([
      [40, 45],
      1,
      null,
    ]);
    const back = multisampleReducer(multi, {
      type: 'SET_MODE',
      payload: 'single',
      carrySample: true,
    });
    expect([back.singleFile, roots(back)]).toEqual([null, [40, 45]]);
  });

  it('carries the only listed sample back to a single mode, unassigned', () => {
    const back = multisampleReducer(listOf('kit', [40]), {
      type: 'SET_MODE',
      payload: 'pitched',
      carrySample: true,
    });
    expect([back.pitchedFile?.rootNote, back.pitchedFile?.assigned, back.multisampleFiles]).toEqual(
      [40, undefined, []],
    );
  });

  it('leaves the list behind between multisample and kit', () => {
    const kit = multisampleReducer(listOf('multisample', [40, 50]), {
      type: 'SET_MODE',
      payload: 'kit',
      carrySample: true,
    });
    expect(roots(kit)).toEqual([40, 50]);
  });

  it('remembers each mode’s name, output settings and origin', () => {
    let s = stateWith('single');
    s = multisampleReducer(s, { type: 'SET_PRESET_NAME', payload: 'Kick' });
    s = multisampleReducer(s, { type: 'SET_SAMPLE_RATE', payload: 22050 });
    s = multisampleReducer(s, { type: 'SET_DEVICE_ORIGIN', payload: { slot: 5, nodeId: 9 } });
    s = multisampleReducer(s, { type: 'SET_MODE', payload: 'loop' });
    expect([s.presetName, s.outputSettings.sampleRate, s.deviceOrigin]).toEqual([
      'New Sample',
      44100,
      null,
    ]);
    s = multisampleReducer(s, { type: 'SET_MODE', payload: 'single' });
    expect([s.presetName, s.outputSettings.sampleRate, s.deviceOrigin]).toEqual([
      'Kick',
      22050,
      { slot: 5, nodeId: 9 },
    ]);
  });

  it.each([
    ['single', 255, 'oneshot'],
    ['loop', 127, 'loop'],
    ['pitched', 15, undefined],
    ['multisample', 15, 'key'],
    ['kit', 255, 'oneshot'],
  ] as const)('into %s sets release %i and play mode %s', (mode, release, playMode) => {
    const s = multisampleReducer(
      {
        ...stateWith('single'),
        globalParams: { ...stateWith('single').globalParams, attack: 40, legato: true },
      },
      { type: 'SET_MODE', payload: mode },
    );
    expect([s.globalParams.attack, s.globalParams.release, s.globalParams.playMode]).toEqual([
      0,
      release,
      playMode,
    ]);
  });
});

describe('choosing the assigned set', () => {
  const roots12 = Array.from({ length: 12 }, (_, i) => 36 + i * 3);

  it('takes exactly 8 of 12 short samples, always the lowest and highest', () => {
    const s = multisampleReducer(listOf('multisample', roots12, 1), {
      type: 'OPTIMIZE_ASSIGNMENTS',
    });
    const chosen = s.multisampleFiles.filter((f) => f.assigned).map((f) => f.rootNote);
    expect(chosen).toHaveLength(8);
    expect(chosen).toContain(36);
    expect(chosen).toContain(69);
  });

  it('stops at the 20 s budget, and 2x speed doubles it without halving the cost', () => {
    const s = multisampleReducer(listOf('multisample', roots12, 3), {
      type: 'OPTIMIZE_ASSIGNMENTS',
    });
    expect(assigned(s).filter(Boolean)).toHaveLength(6);
    const fast = multisampleReducer(
      multisampleReducer(listOf('multisample', roots12, 5), {
        type: 'SET_PITCH_SHIFT_OCTAVES',
        payload: 1,
      }),
      { type: 'OPTIMIZE_ASSIGNMENTS' },
    );
    expect(assigned(fast).filter(Boolean)).toHaveLength(8);
  });

  it('assigns everything when 8 or fewer are listed', () => {
    const s = multisampleReducer(
      multisampleReducer(listOf('kit', [40, 50]), { type: 'UNASSIGN_SAMPLE', payload: 0 }),
      { type: 'OPTIMIZE_ASSIGNMENTS' },
    );
    expect(assigned(s)).toEqual([true, true]);
  });
});

describe('editor defaults', () => {
  it('set kit, envelope and output fields and seed every mode’s saved settings', () => {
    const s = multisampleReducer(stateWith('multisample'), {
      type: 'APPLY_EDITOR_DEFAULTS',
      payload: {
        kitScaleRoot: 48,
        kitScaleType: 'minor',
        kitRootPad: 0,
        attack: 5,
        release: 90,
        sampleRate: 22050,
        bitDepth: 12,
        channels: 2,
        normalize: true,
        normalizeLevel: -3,
        pitchShiftOctaves: 1,
      },
    });
    expect([
      s.kitScaleRoot,
      s.kitScaleType,
      s.globalParams.release,
      s.outputSettings.bitDepth,
    ]).toEqual([48, 'minor', 90, 12]);
    expect(Object.keys(s.savedModeSettings).sort()).toEqual([
      'kit',
      'loop',
      'multisample',
      'pitched',
      'single',
    ]);
    expect(s.savedModeSettings.loop?.outputSettings.sampleRate).toBe(22050);
  });
});
