// The library list: filters, the eight sorts, paging and ordered selection across pages.
import { describe, expect, it } from 'vitest';
import type { GroupSummary } from '../../project-codec';
import type { LibraryProjectMetadata } from '../../library';
import {
  addTagFilter,
  applyRowClick,
  badgeTags,
  connectFirstText,
  editTags,
  filterProjects,
  nextSort,
  pageOf,
  readStoredSort,
  padsAcrossGroups,
  rowHelpText,
  selectAllState,
  SORT_CHOICES,
  sortMark,
  toggleAll,
  type LibraryFilter,
} from './libraryListing';

const groups = (assigned: Partial<Record<'a' | 'b' | 'c' | 'd', number>>): GroupSummary[] =>
  (['a', 'b', 'c', 'd'] as const).map((group) => ({
    group,
    assignedPads: assigned[group] ?? 0,
    soundIds: [],
    padTypes: { sample: assigned[group] ?? 0, loop: 0, synth: 0 },
  }));

function record(id: string, fields: Partial<LibraryProjectMetadata> = {}): LibraryProjectMetadata {
  return {
    id,
    name: id,
    bpm: 120,
    groups: groups({ a: 1 }),
    tags: [],
    createdAt: 0,
    modifiedAt: 0,
    ...fields,
  };
}

const library = [
  record('kick', {
    name: 'Kick jam',
    bpm: 90,
    tags: ['live', 'dark'],
    createdAt: 3,
    modifiedAt: 1,
  }),
  record('bass', {
    name: 'bass line',
    bpm: 0,
    tags: ['live'],
    createdAt: 1,
    modifiedAt: 3,
    groups: groups({ b: 4 }),
  }),
  record('vox', {
    name: 'Vox',
    bpm: 200,
    sourceSlot: 'P07',
    createdAt: 2,
    modifiedAt: 2,
    groups: groups({ d: 2 }),
  }),
];

describe('filtering', () => {
  it.each<[string, string, LibraryFilter, string[]]>([
    ['no filter', '', {}, ['bass', 'kick', 'vox']],
    ['query in a name, any case', 'KICK', {}, ['kick']],
    ['query in a tag', 'dar', {}, ['kick']],
    ['query in the source slot', 'p07', {}, ['vox']],
    ['blank query is none', '   ', {}, ['bass', 'kick', 'vox']],
    ['every selected tag must be present', '', { tags: ['live', 'dark'] }, ['kick']],
    [
      'the full BPM range is no filter',
      '',
      { bpmRange: { min: 60, max: 200 } },
      ['bass', 'kick', 'vox'],
    ],
    ['a missing tempo counts as 134', '', { bpmRange: { min: 130, max: 140 } }, ['bass']],
    ['range ends are inclusive', '', { bpmRange: { min: 90, max: 134 } }, ['bass', 'kick']],
    ['any selected group with pads', '', { activeGroups: ['b', 'd'] }, ['bass', 'vox']],
    ['filters combine', 'live', { activeGroups: ['a'] }, ['kick']],
  ])('%s', (_, query, filter, ids) => {
    const found = filterProjects(library, query, filter, { field: 'name', direction: 'asc' });
    expect(found.map((p) => p.id)).toEqual(ids);
  });
});

describe('sorting', () => {
  it('orders by each of the eight choices', () => {
    const orders = SORT_CHOICES.map(({ label, sort }) => [
      label,
      filterProjects(library, '', {}, sort).map((p) => p.id),
    ]);
    expect(orders).toEqual([
      ['Recently Modified', ['bass', 'vox', 'kick']],
      ['Oldest Modified', ['kick', 'vox', 'bass']],
      ['Recently Created', ['kick', 'vox', 'bass']],
      ['Oldest Created', ['bass', 'vox', 'kick']],
      ['Name (A-Z)', ['bass', 'kick', 'vox']],
      ['Name (Z-A)', ['vox', 'kick', 'bass']],
      ['BPM (Low-High)', ['kick', 'bass', 'vox']],
      ['BPM (High-Low)', ['vox', 'bass', 'kick']],
    ]);
  });

  it('flips the same column to descending and starts another ascending', () => {
    expect(nextSort({ field: 'name', direction: 'asc' }, 'name')).toEqual({
      field: 'name',
      direction: 'desc',
    });
    expect(nextSort({ field: 'name', direction: 'desc' }, 'name')).toEqual({
      field: 'name',
      direction: 'asc',
    });
    expect(nextSort({ field: 'name', direction: 'desc' }, 'bpm')).toEqual({
      field: 'bpm',
      direction: 'asc',
    });
  });

  it.each([
    ['{"field":"bpm","direction":"asc"}', { field: 'bpm', direction: 'asc' }],
    ['{"field":"bpm"}', { field: 'modifiedAt', direction: 'desc' }],
    ['not json', { field: 'modifiedAt', direction: 'desc' }],
    [null, { field: 'modifiedAt', direction: 'desc' }],
  ])('reads the stored sort %s', (stored, sort) => {
    expect(readStoredSort({ getItem: () => stored })).toEqual(sort);
  });
});

describe('paging and selection', () => {
  const many = Array.from({ length: 23 }, (_, i) => record(`p${i + 1}`));

  it('pages by ten and keeps the page within range', () => {
    expect(pageOf(many, 3)).toMatchObject({ totalPages: 3, safePage: 3, first: 20 });
    expect(pageOf(many, 3).items).toHaveLength(3);
    expect(pageOf(many, 9).safePage).toBe(3);
    expect(pageOf([], 1)).toMatchObject({ totalPages: 1, safePage: 1, items: [] });
  });

  it('shift-clicking row 3 of page 2 after ctrl-clicking row 8 of page 1 selects positions 8 to 13', () => {
    let state = applyRowClick({ ids: [], lastIndex: null }, many, {
      index: 7,
      toggle: true,
      range: false,
    });
    state = applyRowClick(state, many, { index: 12, toggle: false, range: true });
    expect(state.ids).toEqual(['p8', 'p9', 'p10', 'p11', 'p12', 'p13']);
  });

  it('keeps the order of selection and toggles off', () => {
    let state = { ids: [] as string[], lastIndex: null as number | null };
    for (const index of [4, 1, 9, 1])
      state = applyRowClick(state, many, { index, toggle: true, range: false });
    expect(state.ids).toEqual(['p5', 'p10']);
    expect(toggleAll(state, many.slice(0, 3)).ids).toEqual(['p1', 'p2', 'p3']);
    expect(toggleAll({ ids: ['p1', 'p2', 'p3'], lastIndex: null }, many.slice(0, 3)).ids).toEqual(
      [],
    );
  });
});

describe('row texts', () => {
  it('shows a model tag as the model badge only', () => {
    expect(badgeTags({ tags: ['EP-40', 'live'] })).toEqual(['live']);
    expect(badgeTags({ tags: ['EP-40', 'live'], sourceDeviceModel: 'EP-133' })).toEqual([
      'EP-40',
      'live',
    ]);
    expect(
      rowHelpText(
        record('x', {
          bpm: 92.5,
          tags: ['ep-40'],
          sourceSlot: 'P03',
          groups: groups({ a: 2, c: 1 }),
        }),
      ),
    ).toBe('92.5 BPM • 3 pads across 2 groups • EP-40 • From P03');
  });

  it.each([
    [{ a: 3 }, false, '3 pads across 1 group'],
    [{ b: 1 }, true, '1 pad assigned across 1 group'],
    [{ a: 2, d: 1 }, true, '3 pads assigned across 2 groups'],
    [{}, false, '0 pads across 0 groups'],
  ])('counts pads %o in words (assigned: %s)', (assigned, word, text) => {
    expect(padsAcrossGroups({ groups: groups(assigned) }, word)).toBe(text);
  });

  it('adds tags without repeats and removes them', () => {
    expect(editTags(['a', 'b'], ['b', 'c'], true)).toEqual(['a', 'b', 'c']);
    expect(editTags(['a', 'b'], ['b', 'c'], false)).toEqual(['a']);
  });
});

describe('the push dialog without a device', () => {
  it.each([
    [
      { sourceDeviceModel: 'EP-40' as const },
      'Please connect an EP-40 Riddim device before pushing projects.',
    ],
    [
      { sourceDeviceModel: 'EP-133' as const },
      'Please connect an EP-133 K.O. II device before pushing projects.',
    ],
    [{ tags: ['ep1320'] }, 'Please connect an EP-1320 Medieval device before pushing projects.'],
    [{ tags: ['pulled'] }, 'Please connect an EP device before pushing projects.'],
  ])("asks for the project's own model: %j", (fields, text) => {
    expect(connectFirstText(record('p', fields))).toBe(text);
  });
});

describe('what the table heading and rows show', () => {
  it.each([
    [{ field: 'name', direction: 'asc' }, 'name', ' ↑'],
    [{ field: 'name', direction: 'desc' }, 'name', ' ↓'],
    [{ field: 'bpm', direction: 'asc' }, 'name', ''],
  ] as const)('marks the sorted column: %j on %s', (sort, field, mark) => {
    expect(sortMark(sort, field)).toBe(mark);
  });

  it('adds a clicked tag to the filter once, keeping the other keys', () => {
    const filter: LibraryFilter = { tags: ['drums'], bpmRange: { min: 90, max: 120 } };
    expect(addTagFilter(filter, 'dub')).toEqual({
      tags: ['drums', 'dub'],
      bpmRange: { min: 90, max: 120 },
    });
    expect(addTagFilter(filter, 'drums')).toBe(filter);
    expect(addTagFilter({}, 'dub')).toEqual({ tags: ['dub'] });
  });

  it.each([
    ['nothing listed', [], [], false, false],
    ['none selected', ['a', 'b'], [], false, false],
    ['some selected', ['a', 'b'], ['a'], false, true],
    ['all selected', ['a', 'b'], ['b', 'a'], true, false],
    ['selected off the list only', ['a'], ['z'], false, true],
  ])('the select-all box: %s', (_, listed, selected, all, some) => {
    expect(
      selectAllState(
        listed.map((id) => ({ id })),
        selected,
      ),
    ).toEqual({
      allSelected: all,
      someSelected: some,
    });
  });
});
