// Dragging a row: its position travels as text under its own type, with a small floating
// label as the drag image.
import type { DragEvent } from 'react';
import { SAMPLE_ROW_DRAG_TYPE } from '../loading/audioFiles';

export function startRowDrag(event: DragEvent, index: number, name: string): void {
  event.dataTransfer.setData(SAMPLE_ROW_DRAG_TYPE, String(index));
  event.dataTransfer.effectAllowed = 'move';
  const label = document.createElement('div');
  label.textContent = `♪ ${name}`;
  Object.assign(label.style, {
    position: 'fixed',
    top: '-100px',
    left: '-100px',
    padding: '4px 8px',
    borderRadius: '4px',
    background: 'var(--mantine-color-cyan-9)',
    color: '#fff',
    font: '12px sans-serif',
  });
  document.body.appendChild(label);
  event.dataTransfer.setDragImage(label, 10, 10);
  setTimeout(() => label.remove(), 0);
}

/** The dragged row's position, or null when the drag carries no row. */
export function droppedRow(event: DragEvent): number | null {
  if (!Array.from(event.dataTransfer.types).includes(SAMPLE_ROW_DRAG_TYPE)) return null;
  const value = Number(event.dataTransfer.getData(SAMPLE_ROW_DRAG_TYPE));
  return Number.isInteger(value) && value >= 0 ? value : null;
}

export const isRowDrag = (event: DragEvent) =>
  Array.from(event.dataTransfer.types).includes(SAMPLE_ROW_DRAG_TYPE);

/** Up and Down move through the rows, wrapping round at the ends. */
export function nextRow(current: number | null, count: number, direction: 1 | -1): number {
  if (count === 0) return -1;
  if (current === null) return direction === 1 ? 0 : count - 1;
  return (((current + direction) % count) + count) % count;
}
