// The floating help card shows over an ordinary dialog, but never over the theme chooser,
// whose Done button sits where the card would float.
import { MantineProvider, Modal } from '@mantine/core';
import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ThemeChooser } from '../../core/theme/ThemeGrid';
import { ThemeContextProvider } from '../../core/theme/ThemeContext';
import { ContextualHelpProvider, useContextualHelp } from '../../core/widgets/ContextualHelp';
import { HelpTip } from './HelpTip';

function CurrentHelp() {
  const { showHelp } = useContextualHelp();
  useEffect(() => showHelp('Appearance', 'Pick how Tamblewick looks.'), [showHelp]);
  return null;
}

const mount = (dialog: React.ReactNode) =>
  render(
    <MantineProvider>
      <ThemeContextProvider storageKey="tamblewick_theme">
        <ContextualHelpProvider>
          <CurrentHelp />
          {dialog}
          <HelpTip />
        </ContextualHelpProvider>
      </ThemeContextProvider>
    </MantineProvider>,
  );

afterEach(cleanup);

describe('the floating help card', () => {
  it('floats over an open dialog with the current help', async () => {
    mount(
      <Modal opened onClose={() => undefined} title="Some dialog">
        body
      </Modal>,
    );
    expect(await screen.findByText('Pick how Tamblewick looks.')).toBeTruthy();
  });

  it('stays away from the theme chooser', async () => {
    mount(<ThemeChooser />);
    // Observers are called in the order they were made: once this one, made after the card's,
    // has seen the chooser's dialog, the card's has seen it too, and what it set is drawn.
    const dialogSeen = new Promise<void>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!document.querySelector('[role="dialog"][aria-modal="true"]')) return;
        observer.disconnect();
        resolve();
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await act(async () => screen.getByRole('button', { name: 'Change Theme' }).click());
    expect(await screen.findByRole('button', { name: 'Done' })).toBeTruthy();
    await act(() => dialogSeen);
    expect(screen.queryByText('Pick how Tamblewick looks.')).toBeNull();
  });
});
