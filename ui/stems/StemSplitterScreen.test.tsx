// The splitter's help panel and its screen-reader line follow the screen shown: a split that
// stopped is told as stopped, a failed one as failed, and a move from one to the other changes
// the help with it.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleEditorIntake } from '../core';
import { ContextualHelpProvider, useHelpContent } from '../core/widgets/ContextualHelp';
import { createFakeHost, setFallbackHost } from '../host';
import { StemSplitterScreen } from './StemSplitterScreen';
import { createStemsStore, type StemsStore } from './StemsStore';
import { StemsStoreContext } from './storeContext';
import { stoppedText } from './stopCause';
import { modelStatus } from './testFixtures';
import type { StemsError } from './types';

vi.mock('@mantine/notifications', () => ({
  notifications: { show: () => undefined, hide: () => undefined },
}));

function HelpPanel() {
  const help = useHelpContent();
  return (
    <aside aria-label="Guide">
      <h2>{help?.title}</h2>
      <p>{help?.description}</p>
    </aside>
  );
}

let store: StemsStore;
beforeEach(() => {
  localStorage.clear();
  const host = createFakeHost();
  host.handle('stems_model_status', () => modelStatus('present'));
  setFallbackHost(host);
  sampleEditorIntake.offer(() => ({
    midiNoteMapping: 'C4',
    activeFiles: [],
    dispatch: () => undefined,
    decodeForEditor: () => Promise.reject(new Error('not used')),
  }));
  store = createStemsStore();
});
afterEach(() => {
  cleanup();
  setFallbackHost(null);
});

function showScreen(error: StemsError) {
  store.setState({ error, lastSourceName: 'song', lastSourcePath: '/music/song.wav' });
  render(
    <StemsStoreContext.Provider value={store}>
      <MantineProvider env="test">
        <ContextualHelpProvider>
          <MemoryRouter>
            <StemSplitterScreen />
            <HelpPanel />
          </MemoryRouter>
        </ContextualHelpProvider>
      </MantineProvider>
    </StemsStoreContext.Provider>,
  );
}

const helpTitle = () => screen.getByRole('complementary', { name: 'Guide' }).querySelector('h2');
const STOPPED: StemsError = { stage: 'interrupted', message: stoppedText('reloaded') };
const FAILED: StemsError = { stage: 'separating', message: 'The model could not be read.' };

describe('the splitter’s help', () => {
  it.each([
    [
      'a split that stopped',
      STOPPED,
      'Split Stopped',
      'Split stopped',
      /stopped before it finished/,
    ],
    ['a failed split', FAILED, 'Separation Failed', 'Separation failed', /Something went wrong/],
  ])('on %s', async (_name, error, title, announced, help) => {
    showScreen(error);
    // The screen's own heading, and the help beside it.
    await waitFor(() =>
      expect(screen.getAllByRole('heading', { name: new RegExp(title) })).toHaveLength(2),
    );
    await waitFor(() => expect(helpTitle()?.textContent).toBe(title));
    const guide = screen.getByRole('complementary', { name: 'Guide' });
    expect(guide.querySelector('p')?.textContent).toMatch(help);
    expect(document.body.textContent).toContain(announced);
  });

  it('changes with the screen, from stopped to failed', async () => {
    showScreen(STOPPED);
    await waitFor(() => expect(helpTitle()?.textContent).toBe('Split Stopped'));
    act(() => store.setState({ error: FAILED }));
    await waitFor(() => expect(helpTitle()?.textContent).toBe('Separation Failed'));
    expect(screen.queryByText('Split Stopped')).toBeNull();
  });
});
