// The table's tab, sort, filters and playback location, kept outside the page so they
// survive leaving and re-entering it within one run.
import { useSyncExternalStore } from 'react';
import type { SlotFilter } from '../model/slotFilters';
import type { SlotSort } from '../model/slotView';
import type { PlaybackLocation } from '../loader/FileManagerController';

export interface SlotViewState {
  activeTab: string;
  sort: SlotSort | null;
  filters: SlotFilter[];
  location: PlaybackLocation;
}

let state: SlotViewState = { activeTab: 'KICK', sort: null, filters: [], location: 'device' };
const listeners = new Set<() => void>();

export function updateSlotViewState(change: Partial<SlotViewState>): void {
  state = { ...state, ...change };
  for (const listener of listeners) listener();
}

export function useSlotViewState(): SlotViewState {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => state,
  );
}
