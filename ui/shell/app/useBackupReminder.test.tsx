// The backup reminder of a connected device: shown once for a device without a recent backup,
// and closed once a later backup makes it untrue (a backup that ends without one leaves it).
import 'fake-indexeddb/auto';
import { MantineProvider } from '@mantine/core';
import { notificationsStore } from '@mantine/notifications';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { useSyncExternalStore } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, expect, it } from 'vitest';
import { backupRestoreRoute, deviceBackups, Listeners, type BackupSummary } from '../../core';
import { shellIntegrations } from '../../core/registry';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { useBackupReminder } from './useBackupReminder';

beforeAll(() => stubMatchMedia());
afterEach(() => {
  cleanup();
  deviceBackups.offer(null);
  backupRestoreRoute.offer(null);
  delete shellIntegrations.useConnectedDevice;
});

let serials = 0;

/** A library whose newest backup and running operation the test sets. */
function library() {
  const listeners = new Listeners();
  let operation = 'idle';
  let latest: BackupSummary | null = null;
  let asked = 0;
  deviceBackups.offer({
    latest: async () => {
      asked++;
      return latest;
    },
    useOperation: () => useSyncExternalStore(listeners.subscribe, () => operation),
  });
  return {
    asked: () => asked,
    setOperation(next: string) {
      operation = next;
      listeners.notify();
    },
    setLatest(next: BackupSummary | null) {
      latest = next;
    },
  };
}

function Reminder() {
  useBackupReminder();
  return null;
}

const shownIds = () => notificationsStore.getState().notifications.map((n) => n.id);

it.each<[string, boolean, boolean]>([
  ['a backup saved to the library closes it', true, false],
  ['a backup that ended without one leaves it', false, true],
])('%s', async (_what, saves, stays) => {
  const serial = `REMIND-${++serials}`;
  const id = `backup-reminder-${serial}`;
  const backups = library();
  backupRestoreRoute.offer(() => null);
  shellIntegrations.useConnectedDevice = () => ({ serial, isDemo: false });
  render(
    <MantineProvider>
      <MemoryRouter>
        <Reminder />
      </MemoryRouter>
    </MantineProvider>,
  );
  await waitFor(() => expect(shownIds()).toContain(id));
  act(() => backups.setOperation('backup'));
  if (saves) backups.setLatest({ createdAt: Date.now() });
  const before = backups.asked();
  act(() => backups.setOperation('idle'));
  // the library is asked again once the backup has ended
  await waitFor(() => expect(backups.asked()).toBe(before + 1));
  await act(async () => {});
  expect(shownIds().includes(id)).toBe(stays);
});
