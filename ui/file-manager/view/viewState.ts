// The table's tab, sort, filters and playback location, kept outside the page so they
// survive leaving and re-entering it within one run.
import { createValueStore, useValueStore } from '../../core';
import type { SlotFilter } from '../model/slotFilters';
import type { SlotSort } from '../model/slotView';
import type { PlaybackLocation } from '../loader/FileManagerController';

export interface SlotViewState {
  activeTab: string;
  sort: SlotSort | null;
  filters: SlotFilter[];
  location: PlaybackLocation;
}

const store = createValueStore<SlotViewState>({
  activeTab: 'KICK',
  sort: null,
  filters: [],
  location: 'device',
});

export function updateSlotViewState(change: Partial<SlotViewState>): void {
  store.update((state) => ({ ...state, ...change }));
}

export function useSlotViewState(): SlotViewState {
  return useValueStore(store);
}
