// The settings' rescan runs every registered library's recovery and reports the counts,
// or says where to look when one of them fails.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerLibraryRescan } from '../../core/startup/libraryRescan';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { LibraryRescanSetting, RESCAN_IDLE_TEXT } from './LibraryRescanSetting';

const mount = () =>
  render(
    <MantineProvider>
      <ContextualHelpProvider>
        <LibraryRescanSetting />
      </ContextualHelpProvider>
    </MantineProvider>,
  );

afterEach(() => {
  cleanup();
  for (const kind of ['projects', 'packs', 'backups'] as const) registerLibraryRescan(kind, null);
});

describe('library rescan setting', () => {
  it.each([
    [[2, 0, 1], 'Recovered 2 project(s), 0 pack(s) and 1 backup(s)'],
    [[0, 0, 0], 'Nothing to recover — every stored item already has a library entry'],
  ])('counts %j read back as "%s"', async ([projects, packs, backups], line) => {
    registerLibraryRescan('projects', async () => projects);
    registerLibraryRescan('packs', async () => packs);
    registerLibraryRescan('backups', async () => backups);
    mount();
    expect(screen.getByText(RESCAN_IDLE_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Rescan' }));
    expect(await screen.findByText(line)).toBeTruthy();
  });

  it('a failing library stops the run and points to the session log', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const backups = vi.fn(async () => 3);
    registerLibraryRescan('packs', async () => {
      throw new Error('database closed');
    });
    registerLibraryRescan('backups', backups);
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'Rescan' }));
    expect(await screen.findByText('Rescan failed — see the session log for details')).toBeTruthy();
    expect(error).toHaveBeenCalledWith('[Preferences] Library rescan failed:', expect.any(Error));
    expect(backups).not.toHaveBeenCalled();
    error.mockRestore();
  });
});
