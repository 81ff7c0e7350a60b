// The timeline's keys, heard on the whole window while the view is open; what each does is
// decided in timelineKeys.ts.
import { useEffect, useRef } from 'react';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import type { SelectedNote } from '../rows/rowContext';
import { timelineKeyAction, type TimelineKeyState } from './timelineKeys';

export interface TimelineKeyHandlers {
  clearSelection(): void;
  stopPreviews(): void;
  stopPlayback(): void;
  togglePlay(): void;
  setZoom(zoom: number): void;
  selectAndPreview(note: SelectedNote, event: TimelineNoteEvent): void;
  bringIntoView(tick: number): void;
}

const isTextInput = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));

const isButton = (target: EventTarget | null) =>
  target instanceof HTMLElement && target.closest('button, [role="button"]') !== null;

export function useTimelineKeys(state: TimelineKeyState, handlers: TimelineKeyHandlers): void {
  // One listener for the view's life, reading the latest state and handlers.
  const latest = useRef({ state, handlers });
  useEffect(() => {
    latest.current = { state, handlers };
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { state: now, handlers: act } = latest.current;
      const action = timelineKeyAction(
        {
          key: event.key,
          ctrl: event.ctrlKey || event.metaKey,
          shift: event.shiftKey,
          alt: event.altKey,
          inTextField: isTextInput(event.target),
          onButton: isButton(event.target),
        },
        now,
      );
      if (!action) return;
      if (action.kind === 'stopAll') {
        act.clearSelection();
        act.stopPreviews();
        act.stopPlayback();
        return;
      }
      event.preventDefault();
      switch (action.kind) {
        case 'stopPreview':
          act.stopPreviews();
          break;
        case 'togglePlay':
          act.togglePlay();
          break;
        case 'zoom':
          act.setZoom(action.zoom);
          break;
        case 'select':
          act.selectAndPreview(action.note, action.event);
          if (action.bringIntoView) act.bringIntoView(action.event.tick);
          break;
        case 'nothing':
          break;
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
