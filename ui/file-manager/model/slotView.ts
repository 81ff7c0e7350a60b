// Which rows the table shows and in what order: tab, search, filters, "show only used", sort.
import { slotPassesFilter, type SlotFilter } from './slotFilters';
import type { NumberRange } from '../../device';
import {
  SAMPLE_TYPE_RANK,
  bitDepthFromFormat,
  classifySampleType,
  slotDisplayName,
  slotDuration,
  type FileManagerSlot,
  type SlotCategory,
  type SlotMap,
} from './slotModel';

export type SortColumn =
  | 'slot'
  | 'name'
  | 'type'
  | 'channels'
  | 'bitDepth'
  | 'sampleRate'
  | 'duration'
  | 'size'
  | 'usedIn';

export interface SlotSort {
  column: SortColumn;
  direction: 'asc' | 'desc';
}

export interface SlotViewInput {
  slotMap: SlotMap;
  table: readonly SlotCategory[];
  /** The slots the connected model has: a search or a filter looks through all of them. */
  slots: NumberRange;
  activeTab: string;
  searchQuery: string;
  filters: readonly SlotFilter[];
  showOnlyUsed: boolean;
  sort: SlotSort | null;
}

export interface SlotViewResult {
  currentTab: SlotCategory;
  isFilteredView: boolean;
  filteredEmpty: boolean;
  searchResults: number[];
  rows: number[];
  tabSlotCounts: Record<string, number>;
}

export function passesViewConditions(
  slotMap: SlotMap,
  slot: number,
  filters: readonly SlotFilter[],
  showOnlyUsed: boolean,
): boolean {
  const row = slotMap.get(slot);
  if (showOnlyUsed && !(row && row.usedInProjects.length > 0)) return false;
  if (filters.length === 0 && !showOnlyUsed) return true;
  if (!row) return false;
  return filters.every((f) => slotPassesFilter(row, f));
}

function matchesQuery(row: FileManagerSlot, slot: number, query: string): boolean {
  return (
    slotDisplayName(row).toLowerCase().includes(query.toLowerCase()) || String(slot).includes(query)
  );
}

const allSlots = ({ first, last }: NumberRange): number[] =>
  Array.from({ length: last - first + 1 }, (_, i) => first + i);

function sortKey(row: FileManagerSlot, column: SortColumn): number | string {
  const metadata = row.metadata ?? null;
  switch (column) {
    case 'slot':
      return row.slot ?? 0;
    case 'name':
      return slotDisplayName(row).toLowerCase();
    case 'type': {
      const type = classifySampleType(metadata);
      return type ? SAMPLE_TYPE_RANK[type] : 0;
    }
    case 'channels':
      return metadata?.channels ?? 0;
    case 'sampleRate':
      return metadata?.samplerate ?? 0;
    case 'usedIn':
      return row.usedInProjects.length;
    case 'bitDepth':
      return bitDepthFromFormat(metadata?.format);
    case 'duration':
      return slotDuration(row);
    case 'size':
      return row.size;
  }
}

export function sortSlots(slots: number[], slotMap: SlotMap, sort: SlotSort | null): number[] {
  if (!sort) return slots;
  const sign = sort.direction === 'desc' ? -1 : 1;
  return [...slots].sort((a, b) => {
    const ra = slotMap.get(a);
    const rb = slotMap.get(b);
    if (!ra && !rb) return a - b;
    if (!ra) return 1;
    if (!rb) return -1;
    const ka = sortKey(ra, sort.column);
    const kb = sortKey(rb, sort.column);
    const order =
      typeof ka === 'string' && typeof kb === 'string'
        ? ka.localeCompare(kb)
        : Number(ka) - Number(kb);
    return order !== 0 ? sign * order : a - b;
  });
}

export function nextSort(current: SlotSort | null, column: SortColumn): SlotSort | null {
  if (!current || current.column !== column) return { column, direction: 'asc' };
  if (current.direction === 'asc') return { column, direction: 'desc' };
  return null;
}

export function sortAriaLabel(
  current: SlotSort | null,
  column: SortColumn,
): 'none' | 'ascending' | 'descending' {
  if (!current || current.column !== column) return 'none';
  return current.direction === 'asc' ? 'ascending' : 'descending';
}

export function buildSlotView(input: SlotViewInput): SlotViewResult {
  const { slotMap, table, filters, showOnlyUsed } = input;
  const currentTab = table.find((c) => c.name === input.activeTab) ?? table[0];
  const query = input.searchQuery.trim();
  const isFilteredView = query !== '' || filters.length > 0 || showOnlyUsed;
  const passing = allSlots(input.slots).filter((s) =>
    passesViewConditions(slotMap, s, filters, showOnlyUsed),
  );
  const searchResults =
    query === ''
      ? []
      : passing.filter((s) => {
          const row = slotMap.get(s);
          return row !== undefined && matchesQuery(row, s, query);
        });
  let rows: number[];
  if (!isFilteredView) {
    rows = [];
    for (let s = currentTab.start; s <= currentTab.end; s++) rows.push(s);
  } else {
    rows = query === '' ? passing : searchResults;
  }
  const filteredEmpty =
    isFilteredView && (query === '' ? passing.length === 0 : searchResults.length === 0);
  const tabSlotCounts: Record<string, number> = {};
  for (const category of table) {
    let count = 0;
    for (const slot of slotMap.keys()) if (slot >= category.start && slot <= category.end) count++;
    tabSlotCounts[category.name] = count;
  }
  return {
    currentTab,
    isFilteredView,
    filteredEmpty,
    searchResults,
    rows: sortSlots(rows, slotMap, input.sort),
    tabSlotCounts,
  };
}

/**
 * The search result Enter jumps to: the current one, or, when that slot is already the
 * selection, the next (or previous) one, wrapping around.
 */
export function searchJumpIndex(
  index: number,
  count: number,
  currentIsSelected: boolean,
  backwards: boolean,
): number {
  if (count === 0) return 0;
  const at = Math.min(Math.max(index, 0), count - 1);
  if (!currentIsSelected) return at;
  return (at + (backwards ? -1 : 1) + count) % count;
}

/** The search bar's count: "3/12" for the third of twelve matches, none while nothing is asked. */
export function searchResultText(query: string, index: number, count: number): string | null {
  if (query.trim() === '') return null;
  if (count === 0) return 'No results';
  return `${Math.min(index, count - 1) + 1}/${count}`;
}
