// Hover help: a control's help goes when its screen does, and the screen's default comes back.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  ContextualHelpProvider,
  HelpHover,
  useDefaultHelp,
  useHelpContent,
} from './ContextualHelp';

function Panel() {
  const help = useHelpContent();
  return <p data-testid="panel">{help ? help.title : 'nothing'}</p>;
}

function SecondScreen() {
  useDefaultHelp('Second screen', 'What this screen does.');
  return null;
}

afterEach(() => {
  cleanup();
  window.location.hash = '';
});

describe('hover help across screens', () => {
  it('drops the help of a control that left with its screen, and shows the new default', async () => {
    const { rerender } = render(
      <ContextualHelpProvider>
        <HelpHover title="Download a Splitter Pack" text="Choose a pack.">
          <button type="button">Download</button>
        </HelpHover>
        <Panel />
      </ContextualHelpProvider>,
    );
    fireEvent.pointerEnter(screen.getByRole('button', { name: 'Download' }));
    expect(screen.getByTestId('panel').textContent).toBe('Download a Splitter Pack');

    // The next screen replaces the control before the pointer could leave it.
    rerender(
      <ContextualHelpProvider>
        <SecondScreen />
        <Panel />
      </ContextualHelpProvider>,
    );
    expect(screen.getByTestId('panel').textContent).toBe('Download a Splitter Pack');
    await act(async () => {
      window.location.hash = '#/file-manager';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(screen.getByTestId('panel').textContent).toBe('Second screen');
  });
});
