import { describe, expect, it } from 'vitest';
import { listOf, loadAction, stateWith } from '../state/testFixtures';
import type { MultisampleFile } from '../state/types';
import {
  computeZoneFigures,
  computeZoneRanges,
  findInvertedZones,
  kitExportZones,
} from './zoneRanges';
import {
  KEYBOARD_WIDTH,
  computerKeyNote,
  keyBoundaryX,
  keyLetter,
  keyX,
  nearestBoundaryKey,
  octaveStrip,
  readKeyboardLayout,
  shiftOctave,
} from './keyboardGeometry';

const sample = (rootNote: number, hikeyOverride?: number) =>
  ({ rootNote, hikeyOverride, name: `r${rootNote}` }) as MultisampleFile;
const spans = (roots: [number, number?][]) =>
  computeZoneRanges(roots.map(([r, o], fileIndex) => ({ file: sample(r, o), fileIndex }))).map(
    (z) => [z.fileIndex, z.lokey, z.hikey, z.isOverridden],
  );

describe('zone ranges', () => {
  it.each([
    [
      'two roots',
      [[48], [60]],
      [
        [0, 0, 50, false],
        [1, 51, 127, false],
      ],
    ],
    [
      'override inside the gap',
      [[48, 55], [60]],
      [
        [0, 0, 55, true],
        [1, 56, 127, false],
      ],
    ],
    [
      'override above the next root is clamped',
      [[48, 70], [60]],
      [
        [0, 0, 59, true],
        [1, 60, 127, false],
      ],
    ],
    [
      'override below the root is clamped',
      [[48, 30], [60]],
      [
        [0, 0, 48, true],
        [1, 49, 127, false],
      ],
    ],
    [
      'neighbouring roots',
      [[48], [49]],
      [
        [0, 0, 48, false],
        [1, 49, 127, false],
      ],
    ],
    [
      'list order does not matter',
      [[72], [48], [60]],
      [
        [1, 0, 50, false],
        [2, 51, 62, false],
        [0, 63, 127, false],
      ],
    ],
    ['one sample covers every key', [[60]], [[0, 0, 127, false]]],
    [
      'equal roots: the lower one ends below the shared root',
      [[60], [60], [72]],
      [
        [0, 0, 59, false],
        [1, 60, 62, false],
        [2, 63, 127, false],
      ],
    ],
  ] as const)('%s', (_label, roots, expected) => {
    expect(spans(roots as unknown as [number, number?][])).toEqual(expected);
  });

  it('equal roots give an inverted zone that export checks find', () => {
    // With room below, the lower duplicate still gets keys; three on one root leave the middle
    // one starting above its own top key.
    const zones = computeZoneRanges(
      [sample(50), sample(60), sample(60)].map((file, fileIndex) => ({ file, fileIndex })),
    );
    expect(findInvertedZones(zones)).toEqual([]);
    const tight = computeZoneRanges(
      [sample(60), sample(60), sample(60)].map((file, fileIndex) => ({ file, fileIndex })),
    );
    expect(findInvertedZones(tight).map((z) => [z.fileIndex, z.lokey, z.hikey])).toEqual([
      [1, 60, 59],
    ]);
  });

  it('kit export zones are gap-free and end on each root', () => {
    expect(kitExportZones([60, 61, 62])).toEqual([
      { lokey: 0, hikey: 60 },
      { lokey: 61, hikey: 61 },
      { lokey: 62, hikey: 127 },
    ]);
    expect(kitExportZones([36])).toEqual([{ lokey: 0, hikey: 127 }]);
  });
});

describe('zone map of the document', () => {
  it('maps every key of a zone with its pitch offset and inverts to keys per sample', () => {
    const state = listOf('multisample', [48, 60]);
    const { zoneMap, fileToNotesMap, zoneRanges } = computeZoneFigures(state);
    expect(zoneRanges).toHaveLength(2);
    expect(zoneMap.size).toBe(128);
    expect(zoneMap.get(0)).toEqual({ rootNote: 48, pitchOffset: -48, fileIndex: 0 });
    expect(zoneMap.get(51)).toEqual({ rootNote: 60, pitchOffset: -9, fileIndex: 1 });
    expect(fileToNotesMap.get(0)?.size).toBe(51);
    expect(fileToNotesMap.get(1)?.has(127)).toBe(true);
  });

  it('leaves out unassigned, unloaded and rootless samples', () => {
    const state = listOf('multisample', [48, 60, 66, 72]);
    const files = state.multisampleFiles;
    const edited = {
      ...state,
      multisampleFiles: [
        files[0],
        { ...files[1], isLoaded: false },
        { ...files[2], rootNote: -1 },
        { ...files[3], assigned: false },
      ],
    };
    expect(
      computeZoneFigures(edited).zoneRanges.map((z) => [z.fileIndex, z.lokey, z.hikey]),
    ).toEqual([[0, 0, 127]]);
  });

  it('single mode maps all keys to its sample around its root; an empty document maps none', () => {
    const single = stateWith('single', loadAction('a.wav', { root: 62 }));
    const { zoneMap } = computeZoneFigures(single);
    expect(zoneMap.size).toBe(128);
    expect(zoneMap.get(74)).toEqual({ rootNote: 62, pitchOffset: 12, fileIndex: 0 });
    expect(computeZoneFigures(stateWith('single')).zoneMap.size).toBe(0);
  });
});

describe('keyboard geometry', () => {
  it('places keys on the octave grid with black keys between white ones', () => {
    expect([keyX(0), keyX(1), keyX(2), keyX(12), keyX(24), keyX(25), keyX(35)]).toEqual([
      0, 17, 24, 168, 336, 353, 480,
    ]);
    // E to F has no black key between: the boundary is the shared edge.
    expect(keyBoundaryX(4)).toBe(72);
    // C (0..24) and C# (17..31): midpoint of 24 and 17.
    expect(keyBoundaryX(0)).toBe(20.5);
    expect(KEYBOARD_WIDTH).toBe(keyX(127) + 24);
    for (let n = 0; n < 127; n++) expect(keyBoundaryX(n + 1)).toBeGreaterThan(keyBoundaryX(n));
    expect(nearestBoundaryKey(keyBoundaryX(50) + 1, 40, 59)).toBe(50);
    expect(nearestBoundaryKey(0, 40, 59)).toBe(40);
  });

  it('computer keys play the current octave and stop at 127', () => {
    expect(computerKeyNote('KeyA', 3)).toBe(60);
    expect(computerKeyNote('KeyJ', 3)).toBe(71);
    expect(computerKeyNote('KeyA', -2)).toBe(0);
    expect(computerKeyNote('KeyQ', 3)).toBeNull();
    const top = octaveStrip(8, 'qwerty');
    expect(top.map((k) => k.letter).join('')).toBe('AWSEDFTG');
    expect(top.map((k) => k.note)).toEqual([120, 121, 122, 123, 124, 125, 126, 127]);
    expect([shiftOctave(8, 1), shiftOctave(-2, -1), shiftOctave(3, 1)]).toEqual([8, -2, 4]);
  });

  it.each([
    ['qwerty', ['A', 'W', 'Y', 'Z', 'H']],
    ['qwertz', ['A', 'W', 'Z', 'Y', 'H']],
    ['azerty', ['Q', 'Z', 'Y', 'W', 'H']],
  ] as const)('letters under %s', (layout, letters) => {
    expect(['KeyA', 'KeyW', 'KeyY', 'KeyZ', 'KeyH'].map((code) => keyLetter(code, layout))).toEqual(
      letters,
    );
  });

  it('an unknown stored layout reads as qwerty', () => {
    const store = (value: string | null) => ({ getItem: () => value });
    expect(readKeyboardLayout(store('azerty'))).toBe('azerty');
    expect(readKeyboardLayout(store('dvorak'))).toBe('qwerty');
    expect(readKeyboardLayout(store(null))).toBe('qwerty');
  });
});
