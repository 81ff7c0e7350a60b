// "Your Backups" with a connected emulated device: this device's backups or all of them, a backup
// from another device asks first and then hands its bytes on, and deleting removes it.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { unzipSync, zipSync } from 'fflate';
import { deleteDB } from 'idb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { DeviceConnectionController, DeviceConnectionProvider } from '../../device';
import {
  closeLibraryDatabaseForTests,
  LIBRARY_DB_NAME,
  listProjects,
  openLibraryDatabase,
} from '../../library';
import { projectArchive } from '../../library/testing/pushFixtures';
import { createBackupArchive } from '../../project-codec';
import { installDeviceEmulator } from '../../testing/device-emulator';
import {
  listDeviceBackups,
  saveDeviceBackup,
  setDeviceBackupFolderStore,
  updateDeviceBackup,
} from '../library/deviceBackupLibrary';
import { BackupProvider } from '../provider/BackupProvider';
import { BackupLibraryPanel } from './BackupLibraryPanel';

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

/** A full backup of an EP-133 holding projects 02 and 07. */
const gigBackup = () =>
  createBackupArchive({
    type: 'full',
    deviceModel: 'EP-133',
    deviceSerial: 'SER-1',
    samples: [],
    projectTars: new Map([
      ['02', projectArchive([])],
      ['07', projectArchive([])],
    ]),
  });

function mountPanel(onRestoreFile = vi.fn(async (_file: File) => undefined)) {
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
  return controller;
}

describe('your backups', () => {
  it('says beside each size what the backup holds, where it was recorded', async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    for (const [sounds, age] of [
      [41, 2],
      [33, 1],
    ])
      await saveDeviceBackup({
        data: new Uint8Array(sounds),
        serial: 'SER-1',
        model: 'EP-133',
        createdAt: Date.now() - age * 86_400_000,
        filename: `${sounds}.pak`,
        soundCount: sounds,
        projectCount: 9,
      });
    await saveDeviceBackup({
      data: new Uint8Array(5),
      serial: 'SER-1',
      model: 'EP-133',
      createdAt: Date.now() - 3 * 86_400_000,
      filename: 'older.pak',
    });
    const controller = mountPanel();
    await waitFor(() => expect(controller.getState().isConnected).toBe(true), { timeout: 10_000 });
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(
      rows().map((row) => within(row).queryByTestId('backup-contents')?.textContent ?? null),
    ).toEqual(['33 sounds · 9 projects', '41 sounds · 9 projects', null]);
    expect(
      screen.getByText(/A backup's size follows what the device held when it was taken/),
    ).toBeTruthy();
  }, 30_000);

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
    const controller = mountPanel(onRestoreFile);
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

  it('select mode deletes the ticked backups together and says how many were kept', async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    const saved = [];
    for (const [i, name] of ['a.pak', 'b.pak', 'c.pak'].entries())
      saved.push(
        await saveDeviceBackup({
          data: new Uint8Array([i]),
          serial: 'SER-1',
          model: 'EP-133',
          createdAt: Date.now() - (i + 1) * 3_600_000,
          filename: name,
        }),
      );
    await updateDeviceBackup(saved[1].id, { pinned: true });
    const controller = mountPanel();
    await waitFor(() => expect(controller.getState().isConnected).toBe(true), { timeout: 10_000 });
    await waitFor(() => expect(rows()).toHaveLength(3));

    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    fireEvent.click(screen.getByLabelText('Select all backups'));
    fireEvent.click(within(rows()[2]).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete (2)' }));
    expect(
      await screen.findByText(
        'Delete 2 backups from your library? This cannot be undone. One of them is marked as kept.',
      ),
    ).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete 2' })));
    expect(await screen.findByText('Removed 2 backups from your library.')).toBeTruthy();
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect((await listDeviceBackups()).map((b) => b.filename)).toEqual(['c.pak']);

    // Leaving select mode drops the tick boxes and what was ticked.
    fireEvent.click(within(rows()[0]).getByRole('checkbox'));
    expect(screen.getByRole('button', { name: 'Delete (1)' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    expect(screen.queryByRole('button', { name: /^Delete \(/ })).toBeNull();
  }, 30_000);

  it("loads a backup's projects into the project library, tagged with its model", async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    const pak = await gigBackup();
    await saveDeviceBackup({
      data: new Uint8Array(await pak.arrayBuffer()),
      serial: 'SER-1',
      model: 'EP-133',
      createdAt: Date.now() - 60_000,
      filename: 'gig.pak',
    });
    const controller = new DeviceConnectionController();
    render(
      <MantineProvider>
        <Notifications />
        <ContextualHelpProvider>
          <DeviceConnectionProvider controller={controller}>
            <BackupProvider>
              <BackupLibraryPanel onRestoreFile={async () => undefined} />
            </BackupProvider>
          </DeviceConnectionProvider>
        </ContextualHelpProvider>
      </MantineProvider>,
    );
    await waitFor(() => expect(rows()).toHaveLength(1), { timeout: 10_000 });
    fireEvent.click(within(rows()[0]).getByText('Load projects'));
    expect(await screen.findByText(/Existing library projects are not affected\./)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Projects' })));
    expect(
      await screen.findByText(
        'Imported 2 projects to your Project Library. Find them in Project Library.',
      ),
    ).toBeTruthy();
    const names = (await listProjects({ field: 'name', direction: 'asc' })).map((p) => [
      p.name,
      p.tags,
    ]);
    expect(names).toEqual([
      ['P02', ['EP-133']],
      ['P07', ['EP-133']],
    ]);
  }, 30_000);

  it('names the damaged project of a backup, and loads everything else when asked', async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    const pak = await gigBackup();
    const members = unzipSync(new Uint8Array(await pak.arrayBuffer()));
    members['/projects/P02.tar'][600] ^= 0x01;
    await saveDeviceBackup({
      data: zipSync(members),
      serial: 'SER-1',
      model: 'EP-133',
      createdAt: Date.now() - 60_000,
      filename: 'gig.pak',
    });
    mountPanel();
    await waitFor(() => expect(rows()).toHaveLength(1), { timeout: 10_000 });
    fireEvent.click(within(rows()[0]).getByText('Load projects'));
    await screen.findByText(/Existing library projects are not affected\./);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load Projects' })));
    expect(
      await screen.findByText(
        'The backup is damaged: /projects/P02.tar does not match its checksum. Nothing was added to the library.',
      ),
    ).toBeTruthy();
    expect(
      screen.getByText(
        'Everything else in this backup is whole. You can import it without project P02.',
      ),
    ).toBeTruthy();
    expect(await listProjects()).toEqual([]);
    await act(async () =>
      fireEvent.click(screen.getByRole('button', { name: 'Load everything else' })),
    );
    expect(
      await screen.findByText(
        'Imported 1 project to your Project Library. Find them in Project Library. Not imported: project P02, whose file in the backup is damaged.',
      ),
    ).toBeTruthy();
    expect((await listProjects()).map((p) => p.name)).toEqual(['P07']);
  }, 30_000);
});

describe('a record that does not fit', () => {
  it('is named under Records Left Out, kept out of the table, and deleted once confirmed', async () => {
    installDeviceEmulator(window as never, { model: 'EP-133', serial: 'SER-1' });
    await saveDeviceBackup({
      data: new Uint8Array([1]),
      serial: 'SER-1',
      model: 'EP-133',
      createdAt: Date.now() - 60_000,
      filename: 'fine.pak',
    });
    const db = await openLibraryDatabase();
    await db.put('device_backups', { id: 'broken', serial: 'SER-1', createdAt: 'yesterday' });
    mountPanel();
    await waitFor(() => expect(screen.getByText('Records Left Out')).toBeTruthy(), {
      timeout: 10_000,
    });
    expect(
      screen.getByText(
        /^The backup library record broken is damaged: field "model" holds nothing where a text belongs; field "createdAt" holds the text "yesterday" where a number belongs; field "type" holds nothing where a text belongs; and 3 more faults\. It is left out of this list, and nothing of it was changed or removed\./,
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByText('All backups'));
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Delete the damaged record broken' }));
    expect(
      await screen.findByText(
        'Delete the damaged record broken from your backup library? It and the files it points to are removed, and this cannot be undone.',
      ),
    ).toBeTruthy();
    await act(async () =>
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' })),
    );
    expect(
      await screen.findByText('The damaged record broken was removed from your library.'),
    ).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('Records Left Out')).toBeNull());
    expect(await db.get('device_backups', 'broken')).toBeUndefined();
    expect((await listDeviceBackups()).map((b) => b.filename)).toEqual(['fine.pak']);
  }, 30_000);
});
