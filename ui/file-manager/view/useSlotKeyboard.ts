// The file manager's document-level keys: arrow browsing across tabs and rows, Enter/Space
// to play, Delete, select all, find, undo and Escape. Keys typed into fields are left alone.
import { useEffect } from 'react';
import { useLatest } from '../../core';

export interface SlotKeyHandlers {
  /** No key acts while a slot operation runs. */
  blocked: boolean;
  onArrow: (key: 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown') => void;
  onPlaySelected: () => void;
  onDeleteSelected: () => void;
  onSelectAllShown: () => void;
  onFind: () => void;
  onUndo: () => void;
  onEscape: () => void;
}

const isField = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.tagName === 'INPUT' ||
    target.tagName === 'TEXTAREA' ||
    target.tagName === 'SELECT' ||
    target.isContentEditable);

export function useSlotKeyboard(handlers: SlotKeyHandlers): void {
  const latest = useLatest(handlers);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const h = latest.current;
      const inField = isField(event.target);
      const mod = event.ctrlKey || event.metaKey;
      if (mod && event.key.toLowerCase() === 'f') {
        event.preventDefault();
        h.onFind();
        return;
      }
      if (event.key === 'Escape' && !inField) {
        h.onEscape();
        return;
      }
      if (inField || h.blocked) return;
      if (mod && !event.shiftKey && event.key.toLowerCase() === 'z') {
        event.preventDefault();
        h.onUndo();
      } else if (mod && event.key.toLowerCase() === 'a') {
        event.preventDefault();
        h.onSelectAllShown();
      } else if (
        event.key === 'ArrowLeft' ||
        event.key === 'ArrowRight' ||
        event.key === 'ArrowUp' ||
        event.key === 'ArrowDown'
      ) {
        // a focused control (tabs, switches) keeps its own arrow behaviour
        if (
          event.target instanceof HTMLElement &&
          event.target.closest('[role="tab"],[role="radiogroup"]')
        )
          return;
        event.preventDefault();
        h.onArrow(event.key);
      } else if (event.key === 'Enter' || event.key === ' ') {
        if (event.target instanceof HTMLElement && event.target.closest('button,a,[role="button"]'))
          return;
        event.preventDefault();
        h.onPlaySelected();
      } else if (event.key === 'Delete' || event.key === 'Backspace') {
        h.onDeleteSelected();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest]);
}
