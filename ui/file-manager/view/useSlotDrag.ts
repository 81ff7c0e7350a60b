// Dragging rows onto other slots and dropping files on slots. Internal drags carry the slot
// number (and the dragged set when several rows are selected); anything else is a file drop.
import { useState, type DragEvent } from 'react';

export const SLOT_MIME = 'application/x-tw-slot';
export const SLOTS_MIME = 'application/x-tw-slots';

export interface SlotDragHandlers {
  canDrag: (slot: number) => boolean;
  /** The selected occupied slots, ascending, when the dragged row belongs to them. */
  draggedSet: (slot: number) => number[];
  label: (slot: number, count: number) => string;
  onInternalDrop: (source: number, target: number) => void;
  onBatchDrop: (slots: number[], target: number) => void;
  onFileDrop: (transfer: DataTransfer, target: number) => void;
  onDragEnd?: () => void;
}

export function useSlotDrag(h: SlotDragHandlers) {
  const [source, setSource] = useState<number | null>(null);
  const [target, setTarget] = useState<number | null>(null);

  const rowProps = (slot: number) => ({
    draggable: h.canDrag(slot),
    onDragStart: (event: DragEvent) => {
      if (!h.canDrag(slot)) {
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
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      const internal = event.dataTransfer.types.includes(SLOT_MIME);
      event.dataTransfer.dropEffect = internal ? 'move' : 'copy';
      if (target !== slot) setTarget(slot);
    },
    onDragLeave: (event: DragEvent) => {
      const into = event.relatedTarget as Node | null;
      if (into && (event.currentTarget as Node).contains(into)) return;
      setTarget((t) => (t === slot ? null : t));
    },
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      setTarget(null);
      setSource(null);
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
    onDragEnd: () => {
      setSource(null);
      setTarget(null);
      h.onDragEnd?.();
    },
  });

  return { rowProps, dragSource: source, dropTarget: target };
}
