// The notice tray keeps to a quarter of the window: the newest notices that fit are shown, the
// older ones fold behind a count that opens them; a notice about one page's state shows on that
// page only and waits, unseen, while another page is open; notices close on their own clock,
// which stops while the user is in the tray.
import { MantineProvider } from '@mantine/core';
import { cleanNotifications, notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { foldedText, onPage, shownCount, trayCap } from './noticeFold';
import { NoticeTray } from './NoticeTray';

// happy-dom lays nothing out: a notice is as high as its test says (`data-h`)
let height: PropertyDescriptor | undefined;
beforeEach(() => {
  height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight');
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return Number(this.getAttribute('data-h') ?? 0);
    },
  });
  window.innerHeight = 700;
});
afterEach(() => {
  cleanup();
  act(() => cleanNotifications());
  if (height) Object.defineProperty(HTMLElement.prototype, 'offsetHeight', height);
  vi.useRealTimers();
});

const tray = (page = '/file-manager') => (
  <MantineProvider env="test">
    <NoticeTray page={page} />
  </MantineProvider>
);

function show(title: string, h: number, extra: Record<string, unknown> = {}) {
  act(() => {
    notifications.show({
      title,
      message: `${title} said`,
      autoClose: false,
      'data-h': h,
      ...extra,
    });
  });
}

/** The titles the tray shows, newest first, and those it holds folded. */
function titles() {
  const seen: string[] = [];
  const folded: string[] = [];
  for (const box of document.querySelectorAll('.tm-notice')) {
    const title = box.querySelector('.mantine-Notification-title')?.textContent ?? '';
    (box.getAttribute('data-notice-folded') ? folded : seen).push(title);
  }
  return { seen, folded };
}

describe('the fold', () => {
  it.each([
    ['four notices of 100 px in 700 px', [100, 100, 100, 100], 175, 1],
    ['two short ones that fit', [60, 60], 175, 2],
    ['two of 40 px beside the count', [40, 40, 40, 40, 40], 175, 2],
    ['a newest one taller than the room', [300, 50], 175, 1],
  ])('%s', (_, heights, cap, shown) => {
    expect(shownCount({ heights, room: cap - 16, gap: 8, countHeight: 28 })).toBe(shown);
  });

  it.each([
    [700, 175],
    [1200, 220],
    [400, 100],
  ])('keeps the tray to a quarter of a %i px window, 220 px at most', (window, cap) => {
    expect(trayCap(window)).toBe(cap);
  });
});

describe('the notice tray', () => {
  it('shows the newest notice and folds the older ones behind a count that opens them', () => {
    render(tray());
    for (const title of ['First', 'Second', 'Third', 'Fourth']) show(title, 100);
    expect(titles()).toEqual({ seen: ['Fourth'], folded: ['Third', 'Second', 'First'] });
    const box = screen.getByTestId('notice-tray');
    expect(box.style.maxHeight).toBe('175px');

    const count = within(box).getByRole('button', { name: foldedText(3) });
    expect(count.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(count);
    expect(titles()).toEqual({ seen: ['Fourth', 'Third', 'Second', 'First'], folded: [] });
    const fold = within(box).getByRole('button', { name: 'Fold the 3 earlier notices' });
    expect(fold.getAttribute('aria-expanded')).toBe('true');
    // still within its share: it scrolls inside
    expect(box.style.maxHeight).toBe('175px');

    fireEvent.click(fold);
    expect(titles().seen).toEqual(['Fourth']);
  });

  it('shows every notice that fits, and no count', () => {
    render(tray());
    show('One', 60);
    show('Two', 60);
    expect(titles()).toEqual({ seen: ['Two', 'One'], folded: [] });
    expect(screen.queryByTestId('notice-tray-count')).toBeNull();
  });

  it('unfolds the next notice once the newest is closed', () => {
    render(tray());
    show('Old', 100);
    show('New', 100);
    expect(titles()).toEqual({ seen: ['New'], folded: ['Old'] });
    fireEvent.click(document.querySelector('.tm-notice .mantine-Notification-closeButton')!);
    expect(titles()).toEqual({ seen: ['Old'], folded: [] });
  });

  it('shows a notice about one page on that page only, and keeps it meanwhile', () => {
    const view = render(tray('/auto-sampler'));
    show('No Audio Input Found', 80, onPage('/auto-sampler'));
    show('Backup Saved', 40);
    expect(titles().seen).toEqual(['Backup Saved', 'No Audio Input Found']);

    view.rerender(tray('/file-manager'));
    expect(titles().seen).toEqual(['Backup Saved']);
    expect(screen.queryByText('No Audio Input Found')).toBeNull();

    view.rerender(tray('/auto-sampler'));
    expect(titles().seen).toEqual(['Backup Saved', 'No Audio Input Found']);
  });

  it('closes a notice on its own clock, which stops while the pointer is in the tray', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(tray());
    show('Saved', 40, { autoClose: 3000 });
    show('Stays', 40);
    await act(async () => {
      vi.advanceTimersByTime(2900);
    });
    fireEvent.mouseEnter(screen.getByTestId('notice-tray'));
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(titles().seen).toEqual(['Stays', 'Saved']);
    // counted again from the start once the pointer leaves
    fireEvent.mouseLeave(screen.getByTestId('notice-tray'));
    await act(async () => {
      vi.advanceTimersByTime(2900);
    });
    expect(titles().seen).toEqual(['Stays', 'Saved']);
    await act(async () => {
      vi.advanceTimersByTime(200);
    });
    expect(titles().seen).toEqual(['Stays']);
  });

  it('closes a notice that names no time after four seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(tray());
    act(() => {
      notifications.show({ title: 'Plain', message: 'said', 'data-h': 40 });
    });
    await act(async () => {
      vi.advanceTimersByTime(3999);
    });
    expect(titles().seen).toEqual(['Plain']);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(titles().seen).toEqual([]);
  });
});
