// React binding of the slot view: memoised rows for the table and the sort controls.
import { useCallback, useMemo } from 'react';
import type { NumberRange } from '../../device';
import type { SlotFilter } from '../model/slotFilters';
import { SLOT_CATEGORIES, type SlotCategory, type SlotMap } from '../model/slotModel';
import {
  buildSlotView,
  nextSort,
  passesViewConditions,
  sortAriaLabel,
  type SlotSort,
  type SortColumn,
} from '../model/slotView';

export interface UseSlotViewInput {
  slotMap: SlotMap;
  activeTab: string;
  searchQuery: string;
  activeFilters: SlotFilter[];
  showOnlyUsedSamples: boolean;
  sort: SlotSort | null;
  setSort: (sort: SlotSort | null) => void;
  tabConfig?: readonly SlotCategory[];
  /** The slots the connected model has; a search or filter looks through them. */
  slots: NumberRange;
}

export function useSlotView(input: UseSlotViewInput) {
  const { slotMap, activeTab, searchQuery, activeFilters, showOnlyUsedSamples, sort, setSort } =
    input;
  const table = input.tabConfig ?? SLOT_CATEGORIES;
  const { slots } = input;
  const view = useMemo(
    () =>
      buildSlotView({
        slotMap,
        table,
        slots,
        activeTab,
        searchQuery,
        filters: activeFilters,
        showOnlyUsed: showOnlyUsedSamples,
        sort,
      }),
    [slotMap, table, slots, activeTab, searchQuery, activeFilters, showOnlyUsedSamples, sort],
  );
  const handleColumnSort = useCallback(
    (column: SortColumn) => setSort(nextSort(sort, column)),
    [sort, setSort],
  );
  const passesFilters = useCallback(
    (slot: number) => passesViewConditions(slotMap, slot, activeFilters, showOnlyUsedSamples),
    [slotMap, activeFilters, showOnlyUsedSamples],
  );
  const getSortAriaLabel = useCallback((column: SortColumn) => sortAriaLabel(sort, column), [sort]);
  return {
    currentTabConfig: view.currentTab,
    passesFilters,
    tabSlotCounts: view.tabSlotCounts,
    isFilteredView: view.isFilteredView,
    filteredEmpty: view.filteredEmpty,
    handleColumnSort,
    getSortAriaLabel,
    searchResults: view.searchResults,
    sortedSlots: view.rows,
  };
}
