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

export const isRowDrag = (event: DragEvent) =>
  Array.from(event.dataTransfer.types).includes(SAMPLE_ROW_DRAG_TYPE);

/**
 * The dragged row's position, or null when the drag carries no row of a list of `rowCount`
 * rows: an empty or malformed payload must not read as the first row, and a position past
 * the end (a row of a longer list) would only leave an undo step that changes nothing.
 */
export function droppedRow(event: DragEvent, rowCount: number): number | null {
  if (!isRowDrag(event)) return null;
  const text = event.dataTransfer.getData(SAMPLE_ROW_DRAG_TYPE);
  if (!/^\d+$/.test(text)) return null;
  const position = Number(text);
  return position < rowCount ? position : null;
}

/** Up and Down move through the rows, wrapping round at the ends. */
export function nextRow(current: number | null, count: number, direction: 1 | -1): number {
  if (count === 0) return -1;
  if (current === null) return direction === 1 ? 0 : count - 1;
  return (((current + direction) % count) + count) % count;
}
