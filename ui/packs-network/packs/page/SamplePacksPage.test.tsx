// The packs page when another window upgrades the library database: a notice that stays until
// closed, and no pack action left that could write through the stale connection; and the packs
// whose stored record does not fit, named apart and deletable.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import * as core from '../../../core';
import { ContextualHelpProvider } from '../../../core/widgets/ContextualHelp';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import { DeviceConnectionController, DeviceConnectionProvider } from '../../../device';
import { addSamplePack, listSamplePacks, openLibraryDatabase, PACKS_STORE } from '../../../library';
import {
  freshLibraryDatabase,
  packSample,
  useBrowserPacks,
} from '../../../library/testing/packHarness';
import { SamplePacksView } from './SamplePacksPage';

beforeAll(() => stubMatchMedia());
beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserPacks();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const TITLE = 'Tamblewick was updated in another window';
const MESSAGE = 'Please reload to continue.  Sample pack actions are disabled until you do.';
const exact = { normalizer: (text: string) => text };
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

function mountPage(initialPackId: string | null) {
  render(
    <MantineProvider>
      <Notifications />
      <ContextualHelpProvider>
        <DeviceConnectionProvider controller={new DeviceConnectionController()}>
          <SamplePacksView
            initialPackId={initialPackId}
            autoPreview={false}
            onAutoPreviewChange={vi.fn()}
          />
        </DeviceConnectionProvider>
      </ContextualHelpProvider>
    </MantineProvider>,
  );
}

it('a database upgrade elsewhere shows a lasting notice and disables the pack actions', async () => {
  const pack = await addSamplePack({ name: 'Drum Kit', tags: [], samples: [packSample('Kick')] });
  const log = vi.spyOn(core, 'sessionLog');
  mountPage(pack.id);
  const actions = ['Edit details', 'Duplicate', 'Delete pack', 'New empty pack'];
  await waitFor(() =>
    expect(actions.map((n) => button(n).disabled)).toEqual(actions.map(() => false)),
  );
  expect(screen.queryByText(TITLE)).toBeNull();

  // Fake clocks from here, so a notice that closed itself after a while would be seen to go.
  vi.useFakeTimers();
  act(() => void window.dispatchEvent(new Event('db-version-changed')));
  await act(async () => void vi.advanceTimersByTime(60_000));
  const notice = screen.getByText(TITLE).closest('.mantine-Notification-root') as HTMLElement;
  expect(within(notice).getByText(MESSAGE, exact)).toBeTruthy();
  expect(log).toHaveBeenCalledWith(
    'warn',
    '[SamplePacks] shared DB versionchange — prompting reload',
  );
  expect(actions.map((n) => button(n).disabled)).toEqual(actions.map(() => true));
  vi.useRealTimers();

  fireEvent.click(within(notice).getByRole('button'));
  await waitFor(() => expect(screen.queryByText(TITLE)).toBeNull());
  // Closing the notice does not make the stale page writable again; only a reload does.
  expect(button('Duplicate').disabled).toBe(true);
});

it('names a pack whose record does not fit once it is opened, and deletes it once confirmed', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const kit = await addSamplePack({ name: 'Drum Kit', samples: [packSample('Kick')] });
  const worn = await addSamplePack({ name: 'Worn', samples: [packSample('Hat')] });
  const db = await openLibraryDatabase();
  const stored = await db.get(PACKS_STORE, worn.id);
  // its summary still fits: the damage shows when the pack is opened
  await db.put(PACKS_STORE, { ...stored, createdAt: 'last week' });
  mountPage(worn.id);
  const damage = `The sample pack record ${worn.id} is damaged: field "createdAt" holds the text "last week" where a number belongs.`;
  expect(
    await screen.findByText(
      `${damage} It is left out of this list, and nothing of it was changed or removed. Delete it if you no longer need what it held.`,
    ),
  ).toBeTruthy();
  expect((await screen.findAllByText('Drum Kit')).length).toBeGreaterThan(0);
  expect(screen.queryByText('Worn')).toBeNull();
  fireEvent.click(button(`Delete the damaged record ${worn.id}`));
  const asked = await screen.findByRole('dialog');
  expect(
    within(asked).getByText(
      `Delete the damaged record ${worn.id} from your sample packs? It and the files it points to are removed, and this cannot be undone.`,
    ),
  ).toBeTruthy();
  await act(async () => fireEvent.click(within(asked).getByRole('button', { name: 'Delete' })));
  await waitFor(() => expect(screen.queryByText('Records Left Out')).toBeNull());
  expect(await db.get(PACKS_STORE, worn.id)).toBeUndefined();
  expect((await listSamplePacks()).map((p) => p.id)).toEqual([kit.id]);
});
