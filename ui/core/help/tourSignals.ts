// Signals between the guided tour and the screens: tour actions sent as window events,
// and the names of open dialogs that make the tour wait.
import { useEffect } from 'react';
import { useLatest } from '../state/useLatest';

export const TOUR_ACTION_EVENT = 'tw:tour-action';

export function dispatchTourAction(action: string): void {
  window.dispatchEvent(new CustomEvent(TOUR_ACTION_EVENT, { detail: { action } }));
}

export function useTourAction(action: string, handler: () => void): void {
  const latest = useLatest(handler);
  useEffect(() => {
    const listener = (event: Event) => {
      if ((event as CustomEvent<{ action?: string }>).detail?.action === action) latest.current();
    };
    window.addEventListener(TOUR_ACTION_EVENT, listener);
    return () => window.removeEventListener(TOUR_ACTION_EVENT, listener);
  }, [action, latest]);
}

const blockers = new Set<string>();

export function registerBlockingModal(name: string): void {
  blockers.add(name);
}

export function unregisterBlockingModal(name: string): void {
  blockers.delete(name);
}

export function hasBlockingModal(): boolean {
  return blockers.size > 0;
}
