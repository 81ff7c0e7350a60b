// Row classification, column texts, filters, search and sort order of the slot table.
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry, SampleMetadata } from '../../device';
import { createSlotFilter, filterChipText, slotPassesFilter, type SlotFilter } from './slotFilters';
import {
  SLOT_CATEGORIES,
  bitDepthFromFormat,
  buildSlotMap,
  classifySampleType,
  formatBitDepth,
  formatChannels,
  formatSampleRateKhz,
  formatSlotDuration,
  formatSlotSize,
  slotCategoriesForModel,
  slotRangeForModel,
  slotsText,
  type FileManagerSlot,
} from './slotModel';
import {
  buildSlotView,
  nextSort,
  searchJumpIndex,
  searchResultText,
  sortSlots,
  type SlotSort,
} from './slotView';

/** The slots of a device whose model is not known. */
const ANY_MODEL_SLOTS = slotRangeForModel(null);

function file(
  slot: number,
  size: number,
  metadata?: SampleMetadata | null,
  name = '',
): CachedFileEntry {
  return {
    nodeId: 1000 + slot,
    name: `${String(slot).padStart(3, '0')}.pcm`,
    size,
    isDirectory: false,
    flags: 0,
    slot,
    metadata,
    sampleName: name,
    cachedAt: 0,
  };
}

const mono = (extra: SampleMetadata = {}): SampleMetadata => ({
  channels: 1,
  samplerate: 44100,
  format: 's16',
  ...extra,
});

function row(
  size: number,
  metadata?: SampleMetadata | null,
  projects: string[] = [],
): FileManagerSlot {
  return { ...file(5, size, metadata), usedInProjects: projects };
}

describe('sample type and column texts', () => {
  it.each<[SampleMetadata | null, string | null]>([
    [null, null],
    [{ regions: [], 'sound.playmode': 'loop' }, 'loop'],
    [{ 'sample.mode': 'multi' }, 'multi'],
    [{ samplemode: 'multi' }, 'multi'],
    // "sample.mode" present wins over the older key
    [{ 'sample.mode': 'single', samplemode: 'multi', 'sound.playmode': 'key' }, 'key'],
    [{ regions: [{ 'sample.end': 10 }], 'sound.playmode': 'oneshot' }, 'multi'],
    [{ 'sound.playmode': 'legato' }, 'legato'],
    [{ 'sound.playmode': 'gate' }, null],
  ])('classifies %j as %s', (metadata, type) => {
    expect(classifySampleType(metadata)).toBe(type);
  });

  it.each([
    ['u8', 8, '8-bit'],
    ['s16', 16, '16-bit'],
    ['u24', 24, '24-bit'],
    ['s32', 32, '32-bit'],
    ['float', 32, '32-bit float'],
    ['f64', 64, '64-bit float'],
    ['adpcm', 0, 'adpcm'],
    [undefined, 0, '—'],
  ])('format %s has %i bits and reads %s', (format, bits, text) => {
    expect(bitDepthFromFormat(format)).toBe(bits);
    expect(formatBitDepth(format)).toBe(text);
  });

  it('formats channels, rate, duration and size', () => {
    expect([1, 2, 6, 0].map(formatChannels)).toEqual(['Mono', 'Stereo', '6ch', '—']);
    expect([46875, 44100, 48000, 22050].map(formatSampleRateKhz)).toEqual([
      '46.875 kHz',
      '44.1 kHz',
      '48 kHz',
      '22.05 kHz',
    ]);
    expect([0, NaN, 3.25, 59.994, 65, 600].map((s) => formatSlotDuration(s))).toEqual([
      '0.00s',
      '0.00s',
      '3.25s',
      '59.99s',
      '1:05',
      '10:00',
    ]);
    expect([0, -5, 500, 1536, 1024 * 1024 * 2.25].map(formatSlotSize)).toEqual([
      '0 B',
      '0 B',
      '500 B',
      '1.5 KB',
      '2.3 MB',
    ]);
  });

  it('reads slots only from three-digit .pcm names', () => {
    const map = buildSlotMap(
      [
        file(7, 10),
        { ...file(8, 10), slot: null, name: '0008.pcm' },
        { ...file(9, 0), isDirectory: true },
      ],
      { '7': ['01', '03'] },
    );
    expect([...map.keys()]).toEqual([7]);
    expect(map.get(7)?.usedInProjects).toEqual(['01', '03']);
  });

  it('takes the banks of the connected model, the Medieval its own', () => {
    const medieval = slotCategoriesForModel('EP-1320 Medieval');
    expect(medieval.map((c) => c.name).slice(0, 6)).toEqual([
      'PERX',
      'PHRASI',
      'INSTRUM',
      'SOLUS',
      'SONUM',
      'APERTO 1',
    ]);
    expect(medieval.slice(0, 6).map((c) => c.rom)).toEqual([true, true, true, true, true, false]);
    expect(slotCategoriesForModel('EP-133')).toBe(SLOT_CATEGORIES);
    expect(slotCategoriesForModel('EP-40')).toBe(SLOT_CATEGORIES);
    expect(slotCategoriesForModel(null)).toBe(SLOT_CATEGORIES);
  });
});

// 1 s of 16-bit mono at 44.1 kHz is 88,200 bytes.
const ONE_SECOND = 88_200;

describe('slotPassesFilter', () => {
  const f = (
    column: SlotFilter['column'],
    operator: SlotFilter['operator'],
    value: SlotFilter['value'],
  ) => createSlotFilter(column, operator, value, 0);
  it.each<[string, FileManagerSlot, SlotFilter, boolean]>([
    ['type is loop', row(10, mono({ 'sound.playmode': 'loop' })), f('type', 'is', 'loop'), true],
    ['type is not loop, no type', row(10, null), f('type', 'is_not', 'loop'), true],
    [
      'type is not loop, a loop',
      row(10, mono({ 'sound.playmode': 'loop' })),
      f('type', 'is_not', 'loop'),
      false,
    ],
    ['mono on mono', row(10, mono()), f('channels', 'is', 'mono'), true],
    ['stereo on mono', row(10, mono()), f('channels', 'is', 'stereo'), false],
    ['channels without metadata', row(10), f('channels', 'is', 'mono'), false],
    ['24-bit on s24', row(10, mono({ format: 's24' })), f('bitDepth', 'is', '24'), true],
    ['32-bit on float', row(10, mono({ format: 'float' })), f('bitDepth', 'is', '32'), true],
    [
      '16-bit on unknown format',
      row(10, mono({ format: 'adpcm' })),
      f('bitDepth', 'is', '16'),
      false,
    ],
    ['rate equal', row(10, mono()), f('sampleRate', 'is', '44100'), true],
    ['rate differs', row(10, mono({ samplerate: 46875 })), f('sampleRate', 'is', '44100'), false],
    ['duration 1 s within 1–2', row(ONE_SECOND, mono()), f('duration', 'between', [1, 2]), true],
    [
      'duration 2 s within 1–2',
      row(2 * ONE_SECOND, mono()),
      f('duration', 'between', [1, 2]),
      true,
    ],
    ['duration 2 s not > 2', row(2 * ONE_SECOND, mono()), f('duration', 'gt', 2), false],
    ['zero duration fails < 5', row(0, mono()), f('duration', 'lt', 5), false],
    ['size 1.5 KB > 1', row(1536, mono()), f('size', 'gt', 1), true],
    ['size 1.5 KB < 1.5 strictly', row(1536, mono()), f('size', 'lt', 1.5), false],
    ['between with a single number fails', row(1536, mono()), f('size', 'between', 1), false],
    ['used in 2 is 2', row(10, mono(), ['01', '02']), f('usedIn', 'is', 2), true],
    ['used in 0 > 0', row(10, mono()), f('usedIn', 'gt', 0), false],
    ['unknown column passes', row(10), { ...f('size', 'gt', 1), column: 'colour' as never }, true],
  ])('%s', (_name, slot, filter, passes) => {
    expect(slotPassesFilter(slot, filter)).toBe(passes);
  });

  it.each<[SlotFilter, string]>([
    [f('duration', 'between', [1, 2]), 'Duration 1–2 s'],
    [f('type', 'is_not', 'loop'), 'Type is not Loop'],
    [f('size', 'gt', 100), 'Size > 100 KB'],
    [f('usedIn', 'is', 0), 'Used In is 0 projects'],
  ])('chip text of %j is %s', (filter, text) => {
    expect(filterChipText(filter)).toBe(text);
  });
});

describe('buildSlotView', () => {
  const map = buildSlotMap(
    [
      file(1, ONE_SECOND, mono({ 'sound.playmode': 'oneshot' }), 'kick'),
      file(2, 3 * ONE_SECOND, mono({ channels: 2, 'sound.playmode': 'loop' }), 'Snare 21'),
      file(11, ONE_SECOND / 2, mono(), 'hat'),
      file(150, ONE_SECOND, mono({ 'sound.playmode': 'loop' }), 'clap'),
      file(950, 2 * ONE_SECOND, mono({ regions: [{ 'sample.end': 44100 }] }), 'my loop'),
    ],
    { '150': ['04'] },
  );
  const base = {
    slotMap: map,
    table: SLOT_CATEGORIES,
    slots: ANY_MODEL_SLOTS,
    activeTab: 'KICK',
    searchQuery: '',
    filters: [] as SlotFilter[],
    showOnlyUsed: false,
    sort: null as SlotSort | null,
  };

  it('lists the whole tab, empty slots included, when nothing filters', () => {
    const view = buildSlotView({ ...base, activeTab: 'SNARE' });
    expect(view.isFilteredView).toBe(false);
    expect(view.rows).toHaveLength(100);
    expect(view.rows[0]).toBe(100);
    expect(view.tabSlotCounts).toMatchObject({ KICK: 3, SNARE: 1, SFX: 1, BASS: 0 });
    expect(buildSlotView({ ...base, activeTab: 'nope' }).currentTab.name).toBe('KICK');
  });

  it.each<[string, Partial<typeof base>, number[], boolean]>([
    [
      'query 1 searches names and numbers across tabs',
      { searchQuery: ' 1 ' },
      [1, 2, 11, 150],
      false,
    ],
    ['query in another case', { searchQuery: 'MY' }, [950], false],
    [
      'type is not loop drops empty slots',
      { filters: [createSlotFilter('type', 'is_not', 'loop', 0)] },
      [1, 11, 950],
      false,
    ],
    ['show only used', { showOnlyUsed: true }, [150], false],
    [
      'filter plus query',
      { searchQuery: 'a', filters: [createSlotFilter('type', 'is', 'loop', 0)] },
      [2, 150],
      false,
    ],
    ['nothing matches', { searchQuery: 'zzz' }, [], true],
    ['filter matches nothing', { filters: [createSlotFilter('size', 'gt', 100000, 0)] }, [], true],
  ])('%s', (_name, change, rows, empty) => {
    const view = buildSlotView({ ...base, ...change });
    expect(view.isFilteredView).toBe(true);
    expect(view.rows).toEqual(rows);
    expect(view.filteredEmpty).toBe(empty);
  });

  it.each<[SlotSort, number[]]>([
    [{ column: 'name', direction: 'asc' }, [11, 1, 2, 3, 4]],
    [{ column: 'name', direction: 'desc' }, [2, 1, 11, 3, 4]],
    [{ column: 'duration', direction: 'desc' }, [2, 1, 11, 3, 4]],
    [{ column: 'duration', direction: 'asc' }, [11, 1, 2, 3, 4]],
    [{ column: 'channels', direction: 'desc' }, [2, 1, 11, 3, 4]],
    // equal keys keep slot order in both directions
    [{ column: 'channels', direction: 'asc' }, [1, 11, 2, 3, 4]],
    [{ column: 'slot', direction: 'desc' }, [11, 2, 1, 3, 4]],
  ])('sorts by %j with empty slots last', (sort, order) => {
    expect(sortSlots([1, 2, 3, 4, 11], map, sort)).toEqual(order);
  });

  it('sorts type by rank and used-in by count', () => {
    const slots = [1, 2, 11, 150, 950];
    expect(sortSlots(slots, map, { column: 'type', direction: 'desc' })).toEqual([
      950, 2, 150, 1, 11,
    ]);
    expect(sortSlots(slots, map, { column: 'usedIn', direction: 'desc' })).toEqual([
      150, 1, 2, 11, 950,
    ]);
  });

  it('cycles a column through ascending, descending and none', () => {
    const first = nextSort(null, 'size');
    const second = nextSort(first, 'size');
    expect([first, second, nextSort(second, 'size')]).toEqual([
      { column: 'size', direction: 'asc' },
      { column: 'size', direction: 'desc' },
      null,
    ]);
    expect(nextSort(second, 'name')).toEqual({ column: 'name', direction: 'asc' });
  });
});

describe('searchJumpIndex', () => {
  it.each([
    ['the current result when it is not selected', 1, 3, false, false, 1],
    ['the next one when it is', 1, 3, true, false, 2],
    ['wraps forward', 2, 3, true, false, 0],
    ['Shift wraps backward', 0, 3, true, true, 2],
    ['an index past a shrunken list is clamped', 5, 2, false, false, 1],
    ['no results', 0, 0, true, false, 0],
  ])('%s', (_name, index, count, selected, backwards, expected) => {
    expect(searchJumpIndex(index, count, selected, backwards)).toBe(expected);
  });
});

describe('slotsText', () => {
  it.each([
    [[], 'no slot'],
    [[5], 'slot 5'],
    [[5, 7], 'slots 5 and 7'],
    [[5, 7, 9], 'slots 5, 7 and 9'],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 'slots 1, 2, 3, 4, 5, 6, 7, 8 and 2 more'],
  ])('%j reads %s', (slots, text) => {
    expect(slotsText(slots)).toBe(text);
  });
});

describe('searchResultText', () => {
  it.each([
    ['', 0, 5, null],
    ['  ', 0, 5, null],
    ['kick', 0, 0, 'No results'],
    ['kick', 2, 5, '3/5'],
    // a list that shrank under the jump index shows its last match
    ['kick', 7, 3, '3/3'],
  ])('query %j at %i of %i: %s', (query, index, count, text) => {
    expect(searchResultText(query, index, count)).toBe(text);
  });
});
