// Dragging rows onto other slots and dropping files on slots. Internal drags carry the slot
// number (and the dragged set when several rows are selected); anything else is a file drop.
// While a row is dragged the table scrolls near its edges, a sound under the pointer for a
// moment is previewed, and a tab held under it opens.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useLatest } from '../../core';
import { edgeScrollStep } from './dragScroll';

export const SLOT_MIME = 'application/x-tw-slot';
export const SLOTS_MIME = 'application/x-tw-slots';
const PREVIEW_DELAY_MS = 400;
const TAB_SWITCH_DELAY_MS = 500;

export interface SlotDragHandlers {
  /** The row can be dragged at all: its draggable attribute. */
  canDrag: (slot: number) => boolean;
  /**
   * Drags are refused for now (an operation runs). Apart from `canDrag` so that an
   * operation starting or ending does not change, and draw again, every row.
   */
  dragPaused?: () => boolean;
  /** The selected occupied slots, ascending, when the dragged row belongs to them. */
  draggedSet: (slot: number) => number[];
  label: (slot: number, count: number) => string;
  onInternalDrop: (source: number, target: number) => void;
  onBatchDrop: (slots: number[], target: number) => void;
  onFileDrop: (transfer: DataTransfer, target: number) => void;
  /** An occupied row held under a dragged row: play it. */
  isOccupied: (slot: number) => boolean;
  onPreview: (slot: number) => void;
  onStopPreview: () => void;
  /** A tab held under a dragged row: switch to it. */
  onTabHold: (tab: string) => void;
  /** The scrolling element of the table. */
  viewport: () => HTMLElement | null;
}

export function useSlotDrag(h: SlotDragHandlers) {
  const [source, setSourceState] = useState<number | null>(null);
  const [target, setTargetState] = useState<number | null>(null);
  // the values last set, so a drag's end sets only what changes: React keeps even an update
  // equal to the state, and a drop that starts a transfer would draw it in a commit of its own
  const now = useRef<{ source: number | null; target: number | null }>({
    source: null,
    target: null,
  });
  const setSource = (slot: number | null) => {
    if (now.current.source === slot) return;
    now.current.source = slot;
    setSourceState(slot);
  };
  const setTarget = (slot: number | null) => {
    if (now.current.target === slot) return;
    now.current.target = slot;
    setTargetState(slot);
  };
  const latest = useLatest(h);
  // `previewSlot` and `tabName` name the row and the tab whose hold is being timed (or has
  // fired) until the pointer really leaves them
  const timers = useRef<{
    preview?: number;
    previewSlot?: number;
    tab?: number;
    tabName?: string;
    frame?: number;
    previewed?: boolean;
  }>({});
  const pointerY = useRef<number | null>(null);
  const hoveredRow = useRef<number | null>(null);

  const clearTimers = () => {
    const t = timers.current;
    window.clearTimeout(t.preview);
    window.clearTimeout(t.tab);
    if (t.frame !== undefined) cancelAnimationFrame(t.frame);
    timers.current = { previewed: t.previewed };
  };

  useEffect(() => clearTimers, []);

  const endDrag = () => {
    clearTimers();
    if (timers.current.previewed) latest.current.onStopPreview();
    timers.current.previewed = false;
    hoveredRow.current = null;
    setSource(null);
    setTarget(null);
  };

  const endDragRef = useLatest(endDrag);

  // the edge scrolling runs once per frame for as long as a row is being dragged
  useEffect(() => {
    if (source === null) return;
    const onOver = (event: globalThis.DragEvent) => {
      pointerY.current = event.clientY;
    };
    // a row that left the page (its tab was switched away) gets no dragend; the first
    // mouse move after the drag ends it instead, since none arrive while one lasts
    const onMove = () => endDragRef.current();
    const tick = () => {
      const viewport = latest.current.viewport();
      if (viewport && pointerY.current !== null) {
        const box = viewport.getBoundingClientRect();
        const step = edgeScrollStep(pointerY.current, box.top, box.bottom);
        if (step !== 0) viewport.scrollTop += step;
      }
      timers.current.frame = requestAnimationFrame(tick);
    };
    document.addEventListener('dragover', onOver);
    document.addEventListener('mousemove', onMove);
    timers.current.frame = requestAnimationFrame(tick);
    return () => {
      document.removeEventListener('dragover', onOver);
      document.removeEventListener('mousemove', onMove);
      if (timers.current.frame !== undefined) cancelAnimationFrame(timers.current.frame);
      pointerY.current = null;
    };
  }, [source, latest, endDragRef]);

  const rowProps = (slot: number) => ({
    draggable: h.canDrag(slot),
    onDragStart: (event: DragEvent) => {
      if (!h.canDrag(slot) || h.dragPaused?.()) {
        event.preventDefault();
        return;
      }
      const set = h.draggedSet(slot);
      if (set.length > 1) event.dataTransfer.setData(SLOTS_MIME, JSON.stringify(set));
      event.dataTransfer.setData(SLOT_MIME, String(slot));
      event.dataTransfer.setData('text/plain', String(slot));
      event.dataTransfer.effectAllowed = 'copyMove';
      // a small label instead of the whole row as the drag image
      const image = document.createElement('div');
      image.textContent = h.label(slot, set.length);
      Object.assign(image.style, {
        position: 'fixed',
        top: '-1000px',
        padding: '4px 8px',
        background: 'var(--mantine-primary-color-filled)',
        color: '#fff',
        borderRadius: '4px',
        font: '13px sans-serif',
      });
      document.body.appendChild(image);
      event.dataTransfer.setDragImage?.(image, 0, 0);
      requestAnimationFrame(() => image.remove());
      setSource(slot);
    },
    onDragEnter: () => {
      hoveredRow.current = slot;
      if (source === null || slot === source || !latest.current.isOccupied(slot)) return;
      // crossing into another cell of the same row does not start the wait again
      if (timers.current.previewSlot === slot) return;
      window.clearTimeout(timers.current.preview);
      timers.current.previewSlot = slot;
      timers.current.preview = window.setTimeout(() => {
        if (hoveredRow.current !== slot) return;
        timers.current.previewed = true;
        latest.current.onPreview(slot);
      }, PREVIEW_DELAY_MS);
    },
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      const internal = event.dataTransfer.types.includes(SLOT_MIME);
      event.dataTransfer.dropEffect = internal ? 'move' : 'copy';
      hoveredRow.current = slot;
      setTarget(slot);
    },
    onDragLeave: (event: DragEvent) => {
      const into = event.relatedTarget as Node | null;
      if (into && (event.currentTarget as Node).contains(into)) return;
      if (hoveredRow.current === slot) hoveredRow.current = null;
      // the next row's dragenter comes before this dragleave: only this row's wait ends here
      if (timers.current.previewSlot === slot) {
        window.clearTimeout(timers.current.preview);
        timers.current.previewSlot = undefined;
      }
      if (now.current.target === slot) setTarget(null);
    },
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      endDrag();
      const raw = event.dataTransfer.getData(SLOT_MIME);
      if (event.dataTransfer.types.includes(SLOT_MIME)) {
        const set = event.dataTransfer.getData(SLOTS_MIME);
        if (set) {
          const slots = (JSON.parse(set) as unknown[]).filter((s): s is number =>
            Number.isInteger(s),
          );
          if (slots.length > 1) {
            h.onBatchDrop(slots, slot);
            return;
          }
        }
        const from = Number.parseInt(raw, 10);
        if (Number.isInteger(from) && from !== slot) h.onInternalDrop(from, slot);
        return;
      }
      h.onFileDrop(event.dataTransfer, slot);
    },
    onDragEnd: endDrag,
  });

  /** A tab held under a dragged row for a moment opens. */
  const tabProps = (tab: string) => ({
    onDragEnter: () => {
      if (source === null || timers.current.tabName === tab) return;
      window.clearTimeout(timers.current.tab);
      timers.current.tabName = tab;
      timers.current.tab = window.setTimeout(
        () => latest.current.onTabHold(tab),
        TAB_SWITCH_DELAY_MS,
      );
    },
    onDragLeave: (event: DragEvent) => {
      const into = event.relatedTarget as Node | null;
      if (into && (event.currentTarget as Node).contains(into)) return;
      if (timers.current.tabName !== tab) return;
      window.clearTimeout(timers.current.tab);
      timers.current.tabName = undefined;
    },
  });

  return { rowProps, tabProps, dragSource: source, dropTarget: target };
}
