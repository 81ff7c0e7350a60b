import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createAudioBuffer } from '../../audio';
import { SAMPLE_ROW_DRAG_TYPE } from '../loading/audioFiles';
import { loadAction } from '../state/testFixtures';
import type { MultisampleAction } from '../state/types';
import { renderSeeded, type SeededEditor } from '../testing/seededEditor';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { RowHandlers } from './rowHandlers';
import { SampleTable } from './SampleTable';

beforeAll(() => stubMatchMedia());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let seeded: SeededEditor;

/** Four samples a–d in a kit; `select` stands in for the owner's select-and-preview. */
function renderTable(selected: number | null = null) {
  const rows: RowHandlers = {
    select: vi.fn((index: number) =>
      seeded.editor().dispatch({ type: 'SELECT_FILE', payload: index }),
    ),
    play: vi.fn(),
    edit: vi.fn(),
    remove: vi.fn(),
    isPlaying: () => false,
    waveformRef: () => {},
    count: () => seeded.editor().state.multisampleFiles.length,
  };
  const actions: MultisampleAction[] = [
    { type: 'SET_MODE', payload: 'kit' },
    ...['a', 'b', 'c', 'd'].map((name) =>
      loadAction(`${name}.wav`, { audioBuffer: createAudioBuffer(4410, 1, 44100) }),
    ),
    { type: 'SELECT_FILE', payload: selected },
  ];
  seeded = renderSeeded(actions, <SampleTable rows={rows} showWaveform />);
  return rows;
}

const rowElements = () => screen.getAllByTestId('sample-row') as HTMLTableRowElement[];

/** The table as drawn, top to bottom, the selected row in brackets: "a [b] c d". */
function shown(): string {
  return rowElements()
    .map((row) => {
      const name = row.querySelector('[title$=".wav"]')!.textContent!.replace('.wav', '');
      return row.getAttribute('aria-selected') === 'true' ? `[${name}]` : name;
    })
    .join(' ');
}

/** The document's order and selection, written the same way. */
function documentOrder(): string {
  const { multisampleFiles, selectedMultisampleIndex } = seeded.editor().state;
  return multisampleFiles
    .map((f, i) => {
      const name = f.name.replace('.wav', '');
      return i === selectedMultisampleIndex ? `[${name}]` : name;
    })
    .join(' ');
}

const press = (key: 'ArrowUp' | 'ArrowDown', altKey = false) =>
  fireEvent.keyDown(screen.getByRole('table', { name: 'Loaded samples' }), { key, altKey });

describe('sample list keys', () => {
  it('Up and Down select the neighbouring row, wrap round at the ends and scroll to it', () => {
    const scrolled = vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(() => {});
    const rows = renderTable();
    press('ArrowDown');
    expect(shown()).toBe('[a] b c d');
    press('ArrowUp');
    expect(shown()).toBe('a b c [d]');
    press('ArrowDown');
    expect(shown()).toBe('[a] b c d');
    press('ArrowDown');
    expect(shown()).toBe('a [b] c d');
    expect(vi.mocked(rows.select).mock.calls.map(([index]) => index)).toEqual([0, 3, 0, 1]);
    expect(scrolled.mock.contexts.map((row) => (row as HTMLElement).id)).toEqual(
      [0, 3, 0, 1].map((i) => `sample-row-${i}`),
    );
  });

  it('Alt+Up and Alt+Down move the selected sample one place, one undo step each, not past the ends', () => {
    renderTable(1);
    const steps = () => seeded.editor().historyLength;
    const before = steps();
    press('ArrowDown', true);
    expect(documentOrder()).toBe('a c [b] d');
    press('ArrowDown', true);
    press('ArrowDown', true);
    expect(documentOrder()).toBe('a c d [b]');
    expect(shown()).toBe('a c d [b]');
    expect(steps() - before).toBe(2);
    expect(seeded.editor().undoDescription).toBe('Reorder samples');
    for (let i = 0; i < 4; i++) press('ArrowUp', true);
    expect(documentOrder()).toBe('[b] a c d');
    expect(shown()).toBe('[b] a c d');
    expect(steps() - before).toBe(5);
  });

  it('Alt+Up and Alt+Down do nothing without a selection', () => {
    renderTable();
    press('ArrowDown', true);
    press('ArrowUp', true);
    expect(documentOrder()).toBe('a b c d');
  });

  it('leaves arrow keys to the root-note field while it has them', () => {
    const rows = renderTable(1);
    const rootField = rowElements()[1].querySelector('input')!;
    fireEvent.keyDown(rootField, { key: 'ArrowDown' });
    fireEvent.keyDown(rootField, { key: 'ArrowUp', altKey: true });
    expect(documentOrder()).toBe('a [b] c d');
    expect(rows.select).not.toHaveBeenCalled();
  });
});

/** Drag data as the browser carries it between dragstart and drop. */
function dragData(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    get types() {
      return [...data.keys()];
    },
    getData: (type: string) => data.get(type) ?? '',
    setData: (type: string, value: string) => void data.set(type, value),
    setDragImage: () => {},
  };
}

describe('dragging rows', () => {
  it.each([
    ['down one place', 0, 1, 'b a c d'],
    ['down to the last row', 0, 3, 'b c d a'],
    ['up one place', 2, 1, 'a c b d'],
    ['up to the first row', 3, 0, 'd a b c'],
  ])('%s: row %i dropped on row %i gives %s', (_, from, onto, order) => {
    renderTable();
    const carried = dragData();
    fireEvent.dragStart(rowElements()[from], { dataTransfer: carried });
    expect(carried.getData(SAMPLE_ROW_DRAG_TYPE)).toBe(String(from));
    const accepted = !fireEvent.dragOver(rowElements()[onto], { dataTransfer: carried });
    expect(accepted).toBe(true);
    fireEvent.drop(rowElements()[onto], { dataTransfer: carried });
    expect(shown()).toBe(order);
  });

  it('changes nothing for a drop on itself, a position outside the list or a drag that is no row', () => {
    renderTable(2);
    const before = seeded.editor().historyLength;
    const onto = (index: number, carried: ReturnType<typeof dragData>) =>
      fireEvent.drop(rowElements()[index], { dataTransfer: carried });

    const itself = dragData();
    fireEvent.dragStart(rowElements()[2], { dataTransfer: itself });
    onto(2, itself);
    for (const position of ['4', '-1', '1.5', '']) {
      onto(1, dragData({ [SAMPLE_ROW_DRAG_TYPE]: position }));
    }
    const files = dragData({ Files: '' });
    expect(fireEvent.dragOver(rowElements()[0], { dataTransfer: files })).toBe(true);
    onto(0, files);

    expect(shown()).toBe('a b [c] d');
    expect(seeded.editor().historyLength - before).toBe(0);
  });
});

describe('the rows’ note lists', () => {
  it('mount no options until a list is opened, then only that list’s', () => {
    renderTable();
    // Four rows, each with a root note list of 85 notes: none of them is in the page.
    expect(document.querySelectorAll('[role="option"]')).toHaveLength(0);
    fireEvent.click(rowElements()[1].querySelector('input[aria-label="Root note of b.wav"]')!);
    const options = document.querySelectorAll('[role="option"]');
    expect(options.length).toBeGreaterThan(0);
    expect(options.length).toBeLessThanOrEqual(85);
  });
});
