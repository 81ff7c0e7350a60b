import { describe, expect, it } from 'vitest';
import { SLOT_CATEGORIES, buildSlotMap } from './slotModel';
import {
  clickRow,
  demonstrationSelection,
  neighbourCategory,
  neighbourRow,
  occupiedSelection,
} from './slotSelection';
import { namedSlotRow as row } from '../testing/slotRows';

// slots 3..9 shown, with 5 and 7 empty; 101 in SNARE used by project 02
const slotMap = buildSlotMap([3, 4, 6, 8, 9, 101, 150].map(row), { '150': ['02'] });
const rows = [3, 4, 5, 6, 7, 8, 9];
const none = { shift: false, toggle: false };

describe('row clicks', () => {
  const base = { rows, slotMap, selectMode: false, canUpload: true };
  it.each([
    ['plain click on an occupied row selects it alone and previews', 4, none, [4], true, false],
    ['plain click on an empty row asks for a file', 5, none, [5], false, true],
    ['ctrl on an occupied row adds it', 8, { shift: false, toggle: true }, [3, 8], false, false],
    ['ctrl on the selected row removes it', 3, { shift: false, toggle: true }, [], false, false],
    ['ctrl on an empty row adds nothing', 5, { shift: false, toggle: true }, [3], false, false],
    [
      'shift from 3 to 9 adds only occupied rows',
      9,
      { shift: true, toggle: false },
      [3, 4, 6, 8, 9],
      false,
      false,
    ],
  ])('%s', (_, slot, modifiers, expected, preview, pickFile) => {
    const out = clickRow({ selected: new Set([3]), lastClicked: 3 }, slot, modifiers, base);
    expect([...out.selected].sort((a, b) => a - b)).toEqual(expected);
    expect(out.preview).toBe(preview);
    expect(out.pickFile).toBe(pickFile);
  });

  it('shift ranges follow the shown order, not slot numbers', () => {
    const sorted = [9, 3, 8, 4, 6];
    const out = clickRow(
      { selected: new Set([9]), lastClicked: 9 },
      8,
      { shift: true, toggle: false },
      { ...base, rows: sorted },
    );
    expect([...out.selected].sort((a, b) => a - b)).toEqual([3, 8, 9]);
  });

  it('select mode ticks and unticks occupied rows and ignores empty ones', () => {
    const ctx = { ...base, selectMode: true };
    let state = clickRow({ selected: new Set(), lastClicked: null }, 4, none, ctx);
    state = clickRow(state, 6, none, ctx);
    state = clickRow(state, 5, none, ctx);
    expect([...state.selected]).toEqual([4, 6]);
    state = clickRow(state, 4, none, ctx);
    expect([...state.selected]).toEqual([6]);
    expect(state.pickFile || state.preview).toBe(false);
  });

  it('an empty row clears the selection when uploads are not possible (demo device)', () => {
    const out = clickRow({ selected: new Set([3]), lastClicked: 3 }, 5, none, {
      ...base,
      canUpload: false,
    });
    expect(out.selected.size).toBe(0);
    expect(out.pickFile).toBe(false);
  });
});

describe('arrow-key browsing', () => {
  it.each([
    [
      'right from KICK lands on the first occupied SNARE slot',
      'KICK',
      1,
      false,
      { tab: 'SNARE', slot: 101 },
    ],
    ['with only used, the first slot a project uses', 'KICK', 1, true, { tab: 'SNARE', slot: 150 }],
    ['a tab without sounds selects nothing', 'SNARE', 1, false, { tab: 'CYMB', slot: null }],
    ['no wrap-around at the first tab', 'KICK', -1, false, null],
    ['no wrap-around at the last tab', 'SFX', 1, false, null],
  ] as const)('%s', (_, tab, direction, onlyUsed, expected) => {
    expect(neighbourCategory(SLOT_CATEGORIES, tab, direction, slotMap, onlyUsed)).toEqual(expected);
  });

  it.each([
    [4, 1, 6],
    [6, -1, 4],
    [9, 1, null],
    [3, -1, null],
  ] as const)('from %i going %i passes empty rows to %s', (from, direction, expected) => {
    expect(neighbourRow(rows, slotMap, from, direction)).toBe(expected);
  });
});

describe('selection after the list settles and the tour demonstration', () => {
  it('drops emptied slots and keeps the same set when all are occupied', () => {
    const kept = new Set([3, 4]);
    expect(occupiedSelection(kept, slotMap)).toBe(kept);
    expect([...occupiedSelection(new Set([3, 5, 7, 9]), slotMap)]).toEqual([3, 9]);
  });

  it.each([
    ['the first three occupied shown rows', [5, 3, 7, 4, 6, 8], [3, 4, 6]],
    ['two occupied rows are enough', [5, 3, 7, 4], [3, 4]],
    ['one occupied row selects nothing', [5, 3, 7], []],
  ])('%s', (_name, shown, expected) => {
    expect(demonstrationSelection(shown, slotMap)).toEqual(expected);
  });
});
