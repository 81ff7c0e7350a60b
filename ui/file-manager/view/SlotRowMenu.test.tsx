// The row menu before and after its first opening: a menu never opened is its button alone with
// the closed menu target's name and roles, and one opened once stays a menu, so closing it gives
// the focus back to the button it was opened from.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { renderView } from '../testing/renderView';
import { RowMenuBlocked, SlotRowMenu } from './SlotRowMenu';

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const ACTIONS = new Proxy({}, { get: () => () => undefined }) as never;

/** A row menu whose opening is the test's state, as the page holds it. */
function ControlledMenu({ start = false }: { start?: boolean }) {
  const [opened, setOpened] = useState(start);
  return (
    <SlotRowMenu
      slot={4}
      label="kick"
      occupied
      isPlaying={false}
      selectedCount={0}
      isProtected={false}
      disabled={false}
      opened={opened}
      onChange={setOpened}
      actions={ACTIONS}
    />
  );
}

/** What a screen reader and a click learn of a button. */
const roles = (button: HTMLElement) => ({
  label: button.getAttribute('aria-label'),
  haspopup: button.getAttribute('aria-haspopup'),
  expanded: button.getAttribute('aria-expanded'),
  disabled: (button as HTMLButtonElement).disabled,
  title: button.getAttribute('title'),
});

describe('SlotRowMenu', () => {
  it.each([
    ['available', null],
    ['blocked', 'Operation in progress...'],
  ])('a menu never opened has the closed menu target’s name and roles (%s)', (_, blocked) => {
    renderView(
      <RowMenuBlocked.Provider value={blocked}>
        <ControlledMenu />
      </RowMenuBlocked.Provider>,
    );
    const light = roles(screen.getByRole('button'));
    cleanup();
    // the same button as the target of a closed Mantine menu
    renderView(
      <RowMenuBlocked.Provider value={blocked}>
        <ControlledMenu start />
      </RowMenuBlocked.Provider>,
    );
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    const target = screen.getAllByRole('button')[0];
    expect(light).toEqual(roles(target));
    expect(light.expanded).toBe('false');
    expect(light.label).toBe(blocked ? 'More actions (unavailable)' : 'More actions for kick');
  });

  it.each([
    [
      'choosing an item',
      () => {
        // a keyboard user is on the item when choosing it
        const item = screen.getByRole('menuitem', { name: 'Rename' });
        act(() => item.focus());
        act(() => item.click());
      },
    ],
    [
      'Escape',
      () => fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Rename' }), { key: 'Escape' }),
    ],
  ])(
    'opens from its focused button and, closed by %s, gives the focus back to it',
    async (_, close) => {
      renderView(<ControlledMenu />);
      expect(screen.queryByRole('menu')).toBeNull();
      const lone = screen.getByRole('button', { name: 'More actions for kick' });
      act(() => lone.focus());
      fireEvent.click(lone);
      expect(screen.getByRole('menuitem', { name: 'Rename' })).toBeTruthy();
      const target = screen.getByRole('button', { name: 'More actions for kick' });
      expect(target.getAttribute('aria-expanded')).toBe('true');
      close();
      await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
      // the button the menu opened from, not one drawn anew, holds the focus again
      expect(screen.getByRole('button', { name: 'More actions for kick' })).toBe(target);
      await waitFor(() => expect(document.activeElement).toBe(target));
    },
  );

  it('a menu the page opens (a right-click) shows its items at once', () => {
    renderView(<ControlledMenu start />);
    expect(screen.getByRole('menuitem', { name: 'Delete' })).toBeTruthy();
  });
});
