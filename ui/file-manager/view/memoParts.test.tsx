// The page frame's memoised parts: how often a part is drawn while the page renders for a
// transfer's files, and that its handlers are always the page's latest.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { memoWhileClosed, memoWithHandlers, sameProps } from './memoParts';

afterEach(() => cleanup());

interface BarProps {
  count: number;
  undo: { word: string; entries: number } | null;
  onUndo: () => void;
  onFind?: () => void;
}

function counted() {
  let draws = 0;
  function Bar(props: BarProps) {
    draws++;
    return (
      <div>
        <button onClick={props.onUndo}>Undo {props.undo?.word}</button>
        {props.onFind && <button onClick={props.onFind}>Find</button>}
        <span>{props.count}</span>
      </div>
    );
  }
  return { Part: memoWithHandlers(Bar, ['onUndo', 'onFind']), draws: () => draws };
}

describe('memoWithHandlers', () => {
  it('is not drawn again for page renders that change only handlers and rebuilt objects', () => {
    const { Part, draws } = counted();
    const calls: string[] = [];
    const page = (n: number, count = 1) => (
      <Part
        count={count}
        undo={{ word: 'move', entries: 2 }}
        onUndo={() => calls.push(`undo ${n}`)}
        onFind={() => calls.push(`find ${n}`)}
      />
    );
    const view = render(page(0));
    // forty page renders, one per transferred file: new closures and a rebuilt undo object each
    for (let file = 1; file <= 40; file++) view.rerender(page(file));
    expect(draws()).toBe(1);
    fireEvent.click(screen.getByText('Undo move'));
    fireEvent.click(screen.getByText('Find'));
    expect(calls).toEqual(['undo 40', 'find 40']);

    view.rerender(page(41, 2));
    expect(draws()).toBe(2);
    expect(screen.getByText('2')).toBeTruthy();
  });

  it('draws again when a handler comes or goes, so an absent one stays absent', () => {
    const { Part, draws } = counted();
    const view = render(<Part count={1} undo={null} onUndo={() => undefined} />);
    expect(screen.queryByText('Find')).toBeNull();
    view.rerender(<Part count={1} undo={null} onUndo={() => undefined} onFind={() => undefined} />);
    expect(draws()).toBe(2);
    expect(screen.getByText('Find')).toBeTruthy();
    view.rerender(<Part count={1} undo={null} onUndo={() => undefined} />);
    expect(draws()).toBe(3);
    expect(screen.queryByText('Find')).toBeNull();
  });
});

describe('memoWhileClosed', () => {
  it('skips a closed dialog until it opens, and draws its closing', () => {
    let draws = 0;
    function Dialog(props: { slots: number[] | null; total: number }) {
      draws++;
      return props.slots ? <p>{`${props.slots.length} of ${props.total}`}</p> : null;
    }
    const Part = memoWhileClosed(Dialog, (p) => p.slots !== null);
    const view = render(<Part slots={null} total={0} />);
    for (let total = 1; total <= 40; total++) view.rerender(<Part slots={null} total={total} />);
    expect(draws).toBe(1);
    view.rerender(<Part slots={[1, 2]} total={41} />);
    expect(screen.getByText('2 of 41')).toBeTruthy();
    view.rerender(<Part slots={[1, 2]} total={42} />);
    expect(screen.getByText('2 of 42')).toBeTruthy();
    view.rerender(<Part slots={null} total={42} />);
    expect(draws).toBe(4);
    expect(screen.queryByText(/of 42/)).toBeNull();
  });
});

describe('sameProps', () => {
  it.each([
    ['equal values', { a: 1, b: 'x' }, { a: 1, b: 'x' }, true],
    ['a rebuilt plain object', { o: { n: 1 } }, { o: { n: 1 } }, true],
    ['a changed plain object', { o: { n: 1 } }, { o: { n: 2 } }, false],
    ['a rebuilt array (not a plain object)', { l: [1] }, { l: [1] }, false],
    ['a rebuilt Set', { s: new Set([1]) }, { s: new Set([1]) }, false],
    ['a missing key', { a: 1 }, { a: 1, b: undefined }, false],
  ])('%s', (_, a, b, same) => {
    expect(sameProps(a, b)).toBe(same);
  });
});
