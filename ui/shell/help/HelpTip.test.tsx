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
    await act(async () => screen.getByRole('button', { name: 'Change Theme' }).click());
    expect(await screen.findByRole('button', { name: 'Done' })).toBeTruthy();
    // Give the mutation observer its turn before looking.
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByText('Pick how Tamblewick looks.')).toBeNull();
  });
});
