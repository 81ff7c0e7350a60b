import { afterEach, describe, expect, it, vi } from 'vitest';
import { isFullyShown, trackTourScroll } from './tourScroll';

// A 500 px tall scrolling area holding a 2,000 px page with one step element in it at
// `top` (page coordinates): the boxes follow the area's offset as a browser's would.
function scrollingPage(top: number) {
  document.body.innerHTML = '<div id="area"><div id="page"><div id="step"></div></div></div>';
  const area = document.getElementById('area')!;
  const step = document.getElementById('step')!;
  area.style.overflowY = 'auto';
  Object.defineProperty(area, 'clientHeight', { value: 500 });
  Object.defineProperty(area, 'scrollHeight', { value: 2000 });
  const rect = (y: number, h: number) =>
    ({ top: y, bottom: y + h, left: 0, right: 300 }) as DOMRect;
  area.getBoundingClientRect = () => rect(60, 500);
  step.getBoundingClientRect = () => rect(60 + top - area.scrollTop, 80);
  const scrollIntoView = vi.fn(() => {
    area.scrollTop = top - 200;
  });
  step.scrollIntoView = scrollIntoView;
  return { area, step, scrollIntoView };
}

afterEach(() => {
  document.body.innerHTML = '';
  window.history.replaceState(null, '', '/');
});

describe('the scrolling a tour does', () => {
  it('leaves a step that is fully shown where it is', () => {
    const { area, step, scrollIntoView } = scrollingPage(100);
    expect(isFullyShown(step)).toBe(true);
    const scroll = trackTourScroll();
    scroll.show(step, 'auto');
    scroll.restore();
    expect([scrollIntoView.mock.calls.length, area.scrollTop]).toEqual([0, 0]);
  });

  it.each([
    ['below the area', 900],
    ['cut by the area bottom', 520],
  ])('scrolls to a step %s and puts the page back when the tour ends', (_, top) => {
    const { area, step, scrollIntoView } = scrollingPage(top);
    area.scrollTop = 40;
    expect(isFullyShown(step)).toBe(false);
    const scroll = trackTourScroll();
    scroll.show(step, 'smooth');
    expect(scrollIntoView).toHaveBeenCalledWith({ block: 'center', behavior: 'smooth' });
    expect(area.scrollTop).toBe(top - 200);
    scroll.restore();
    expect(area.scrollTop).toBe(40);
  });

  it('keeps the offset from before the first step over later steps', () => {
    const { area, step } = scrollingPage(900);
    area.style.overflowY = 'hidden'; // as the highlight leaves it
    const scroll = trackTourScroll();
    scroll.show(step, 'auto');
    area.scrollTop = 1200; // a later step further down
    scroll.show(step, 'auto');
    scroll.restore();
    expect(area.scrollTop).toBe(0);
  });

  it('puts back an area something else scrolled after the step was remembered', () => {
    const { area, step } = scrollingPage(900);
    area.scrollTop = 25;
    const scroll = trackTourScroll();
    scroll.remember(step);
    area.scrollTop = 700; // the tour library brings the step into view on its own
    scroll.show(step, 'auto');
    scroll.restore();
    expect(area.scrollTop).toBe(25);
  });

  it('does not touch the scroller once another page fills it', () => {
    const { area, step } = scrollingPage(900);
    const scroll = trackTourScroll();
    scroll.show(step, 'auto');
    window.history.replaceState(null, '', '/#/settings');
    scroll.restore();
    expect(area.scrollTop).toBe(700);
  });
});
