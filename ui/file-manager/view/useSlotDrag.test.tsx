// Holding a dragged row: over another sound's row it previews that sound after 400 ms, over a
// tab it opens the tab after 500 ms; leaving in time or ending the drag cancels both.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSlotDrag, type SlotDragHandlers } from './useSlotDrag';

// slots 1 and 2 hold sounds, slot 3 is empty
const OCCUPIED = new Set([1, 2]);

function Harness({ h }: { h: SlotDragHandlers }) {
  const drag = useSlotDrag(h);
  return (
    <>
      {['KICK', 'SNARE'].map((tab) => (
        <button key={tab} data-testid={`tab-${tab}`} {...drag.tabProps(tab)}>
          <span data-testid={`tab-label-${tab}`}>{tab}</span>
        </button>
      ))}
      <table>
        <tbody>
          {[1, 2, 3].map((slot) => (
            <tr key={slot} data-testid={`row-${slot}`} {...drag.rowProps(slot)}>
              <td data-testid={`slot-${slot}`}>{slot}</td>
              <td data-testid={`name-${slot}`}>sound {slot}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div data-testid="outside" />
    </>
  );
}

/** What a browser's DataTransfer keeps of one drag. */
function fakeTransfer() {
  const data = new Map<string, string>();
  const types: string[] = [];
  return {
    types,
    setData(type: string, value: string) {
      data.set(type, value);
      if (!types.includes(type)) types.push(type);
    },
    getData: (type: string) => data.get(type) ?? '',
    setDragImage() {},
    effectAllowed: 'all',
    dropEffect: 'none',
  };
}

let transfer = fakeTransfer();
let h: { [K in keyof SlotDragHandlers]: ReturnType<typeof vi.fn> };

// happy-dom has no DragEvent: a plain bubbling event carrying what the hook reads
function dragEvent(type: string, el: Element, relatedTarget: Element | null = null) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperties(event, {
    dataTransfer: { value: transfer },
    relatedTarget: { value: relatedTarget },
  });
  fireEvent(el, event);
}

const el = (id: string) => screen.getByTestId(id);

/** The pointer goes from one element to another: the browser fires dragenter before dragleave. */
function pointerTo(from: Element, to: Element) {
  dragEvent('dragenter', to, from);
  dragEvent('dragleave', from, to);
  dragEvent('dragover', to);
}

function startDragging(slot: number) {
  dragEvent('dragstart', el(`row-${slot}`));
  dragEvent('dragenter', el(`name-${slot}`));
  dragEvent('dragover', el(`name-${slot}`));
}

const wait = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

beforeEach(() => {
  vi.useFakeTimers();
  transfer = fakeTransfer();
  h = {
    canDrag: vi.fn((slot: number) => OCCUPIED.has(slot)),
    draggedSet: vi.fn((slot: number) => [slot]),
    label: vi.fn((slot: number) => `${slot}: sound`),
    onInternalDrop: vi.fn(),
    onBatchDrop: vi.fn(),
    onFileDrop: vi.fn(),
    isOccupied: vi.fn((slot: number) => OCCUPIED.has(slot)),
    onPreview: vi.fn(),
    onStopPreview: vi.fn(),
    onTabHold: vi.fn(),
    viewport: vi.fn(() => null),
  };
  render(<Harness h={h as unknown as SlotDragHandlers} />);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('starting a drag', () => {
  it('is refused while drags are paused, the row keeping its draggable attribute', () => {
    let paused = true;
    h.dragPaused = vi.fn(() => paused);
    cleanup();
    render(<Harness h={h as unknown as SlotDragHandlers} />);
    expect(el('row-1').getAttribute('draggable')).toBe('true');
    dragEvent('dragstart', el('row-1'));
    expect(transfer.types).toEqual([]);
    paused = false;
    dragEvent('dragstart', el('row-1'));
    expect(transfer.getData('text/plain')).toBe('1');
  });
});

describe('holding a dragged row over another row', () => {
  it('previews the sound under the pointer 400 ms after entering its row, once', () => {
    startDragging(1);
    pointerTo(el('name-1'), el('name-2'));
    wait(399);
    expect(h.onPreview).not.toHaveBeenCalled();
    wait(1);
    expect(h.onPreview).toHaveBeenCalledExactlyOnceWith(2);
    // moving on within the row neither restarts nor repeats the preview
    pointerTo(el('name-2'), el('slot-2'));
    wait(1000);
    expect(h.onPreview).toHaveBeenCalledTimes(1);
  });

  it('counts the 400 ms from entering the row, not from the last cell crossed', () => {
    startDragging(1);
    pointerTo(el('name-1'), el('slot-2'));
    wait(300);
    pointerTo(el('slot-2'), el('name-2'));
    wait(100);
    expect(h.onPreview).toHaveBeenCalledExactlyOnceWith(2);
  });

  it.each([
    ['the pointer leaves the row in time', () => pointerTo(el('name-2'), el('outside'))],
    ['the drag ends', () => dragEvent('dragend', el('row-1'))],
    ['the row is dropped on', () => dragEvent('drop', el('name-2'))],
  ])('plays nothing when %s', (_case, interrupt) => {
    startDragging(1);
    pointerTo(el('name-1'), el('name-2'));
    wait(200);
    interrupt();
    wait(1000);
    expect(h.onPreview).not.toHaveBeenCalled();
    // nothing was playing, so nothing the user started is stopped
    expect(h.onStopPreview).not.toHaveBeenCalled();
  });

  it.each([
    ['an empty slot', 3],
    ['the dragged row itself', 1],
  ])('does not preview %s', (_case, slot) => {
    startDragging(1);
    pointerTo(el('name-1'), el(`name-${slot}`));
    wait(1000);
    expect(h.onPreview).not.toHaveBeenCalled();
  });

  it('does not preview under files dragged in from outside', () => {
    dragEvent('dragenter', el('name-2'));
    dragEvent('dragover', el('name-2'));
    wait(1000);
    expect(h.onPreview).not.toHaveBeenCalled();
  });

  it.each([
    ['the drag ends', () => dragEvent('dragend', el('row-1'))],
    ['the row is dropped', () => dragEvent('drop', el('name-2'))],
    // a row whose tab was switched away gets no dragend; the next mouse move ends its drag
    ['the mouse moves after the drag', () => fireEvent.mouseMove(document)],
  ])('stops the preview once when %s', (_case, end) => {
    startDragging(1);
    pointerTo(el('name-1'), el('name-2'));
    wait(400);
    expect(h.onPreview).toHaveBeenCalledTimes(1);
    end();
    expect(h.onStopPreview).toHaveBeenCalledTimes(1);
    // a later drag end does not stop an unrelated playback again
    dragEvent('dragend', el('row-1'));
    expect(h.onStopPreview).toHaveBeenCalledTimes(1);
  });
});

describe('holding a dragged row over a tab', () => {
  it('opens the tab 500 ms after entering it, once, without restarting inside its label', () => {
    startDragging(1);
    pointerTo(el('name-1'), el('tab-SNARE'));
    wait(300);
    pointerTo(el('tab-SNARE'), el('tab-label-SNARE'));
    wait(199);
    expect(h.onTabHold).not.toHaveBeenCalled();
    wait(1);
    expect(h.onTabHold).toHaveBeenCalledExactlyOnceWith('SNARE');
    wait(1000);
    expect(h.onTabHold).toHaveBeenCalledTimes(1);
  });

  it('opens the tab the pointer moved on to from a neighbouring tab', () => {
    startDragging(1);
    pointerTo(el('name-1'), el('tab-KICK'));
    wait(200);
    pointerTo(el('tab-KICK'), el('tab-SNARE'));
    wait(499);
    expect(h.onTabHold).not.toHaveBeenCalled();
    wait(1);
    expect(h.onTabHold).toHaveBeenCalledExactlyOnceWith('SNARE');
  });

  it.each([
    ['the pointer leaves the tab in time', () => pointerTo(el('tab-SNARE'), el('outside'))],
    ['the drag ends', () => dragEvent('dragend', el('row-1'))],
  ])('keeps the tab when %s', (_case, interrupt) => {
    startDragging(1);
    pointerTo(el('name-1'), el('tab-SNARE'));
    wait(400);
    interrupt();
    wait(1000);
    expect(h.onTabHold).not.toHaveBeenCalled();
  });

  it('ignores files dragged in from outside held over a tab', () => {
    dragEvent('dragenter', el('tab-SNARE'));
    wait(1000);
    expect(h.onTabHold).not.toHaveBeenCalled();
  });
});
