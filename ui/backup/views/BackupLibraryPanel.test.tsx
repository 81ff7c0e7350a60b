// "Your Backups" with a connected emulated device: this device's backups or all of them, a backup
// from another device asks first and then hands its bytes on, and deleting removes it.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { deleteDB } from 'idb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { DeviceConnectionController, DeviceConnectionProvider } from '../../device';
import { closeLibraryDatabaseForTests, LIBRARY_DB_NAME } from '../../projects';
import { installDeviceEmulator } from '../../testing/device-emulator';
import {
  listDeviceBackups,
  saveDeviceBackup,
  setDeviceBackupFolderStore,
  updateDeviceBackup,
} from '../library/deviceBackupLibrary';
import { BackupProvider } from '../provider/BackupProvider';
import { BackupLibraryPanel } from './BackupLibraryPanel';

beforeAll(() => {
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    value: (query: string) => ({
      matches: false,
      media: query,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
    }),
  });
});

beforeEach(async () => {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
  setDeviceBackupFolderStore({ get: async () => null });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const rows = () => screen.getAllByRole('row').slice(1);

describe('your backups', () => {
  it('lists, warns about another device, restores and deletes', async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    const mine = await saveDeviceBackup({
      data: new Uint8Array([1, 2, 3]),
      serial: 'SER-1',
      model: 'EP-133',
      createdAt: Date.now() - 2 * 86_400_000,
      filename: 'mine.pak',
    });
    await updateDeviceBackup(mine.id, { pinned: true, tags: ['pre-gig'] });
    await saveDeviceBackup({
      data: new Uint8Array([9, 9]),
      serial: 'OTHER-7',
      model: 'EP-40',
      createdAt: Date.now() - 60 * 60_000,
      filename: 'other.pak',
    });
    const onRestoreFile = vi.fn(async (_file: File) => undefined);
    const controller = new DeviceConnectionController();
    render(
      <MantineProvider>
        <Notifications />
        <ContextualHelpProvider>
          <DeviceConnectionProvider controller={controller}>
            <BackupProvider>
              <BackupLibraryPanel onRestoreFile={onRestoreFile} />
            </BackupProvider>
          </DeviceConnectionProvider>
        </ContextualHelpProvider>
      </MantineProvider>,
    );
    await waitFor(() => expect(controller.getState().isConnected).toBe(true), { timeout: 10_000 });
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(within(rows()[0]).getByText('2 days ago')).toBeTruthy();
    expect(within(rows()[0]).getByText('Kept')).toBeTruthy();
    expect(within(rows()[0]).getByText('pre-gig')).toBeTruthy();

    fireEvent.click(screen.getByText('All backups'));
    await waitFor(() => expect(rows()).toHaveLength(2));
    const other = rows()[0];
    expect(within(other).getByText('1 hour ago')).toBeTruthy();
    expect(within(other).getByText('OTHER-7')).toBeTruthy();

    fireEvent.click(within(other).getByText('Restore'));
    expect(await screen.findByText('Restore a backup from another device?')).toBeTruthy();
    expect(
      screen.getByText(/It was taken from EP-40 \(OTHER-7\), but .* is connected now\./),
    ).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText('Restore anyway')));
    await waitFor(() => expect(onRestoreFile).toHaveBeenCalledTimes(1));
    const file = onRestoreFile.mock.calls[0][0];
    expect(file.name).toBe('other.pak');
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(new Uint8Array([9, 9]));

    fireEvent.click(within(rows()[0]).getByLabelText(/More actions/));
    fireEvent.click(await screen.findByText('Delete backup'));
    expect(await screen.findByText(/This removes it from your backup library/)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect((await listDeviceBackups()).map((b) => b.filename)).toEqual(['mine.pak']);
  }, 30_000);
});
