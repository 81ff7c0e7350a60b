import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createServer, type Server } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  backupRestoreRoute,
  deviceBackups,
  projectSetList,
  projectSetsRoute,
  type BackupSummary,
  type ProjectSetSummary,
} from '../../core';
import { clearSessionLogForTests, getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { installDeviceEmulator } from '../../testing/device-emulator';
import { FIRMWARE_SITE_KEY } from '../firmware/firmwareSettings';
import { getDevicePrefs } from '../models/devicePrefs';
import { DeviceConnectionController } from '../provider/DeviceConnectionController';
import { DeviceConnectionProvider } from '../provider/DeviceConnectionProvider';
import { ConnectionStatusBadge } from '../widgets/ConnectionStatusBadge';
import { DeviceStorageMeter } from '../widgets/DeviceStorageMeter';
import { DEMO_DEVICE_NO_BACKUP } from '../provider/demoDeviceTexts';
import { DeviceInfoView } from './DeviceInfoView';
import { QuickActionsCard } from './QuickActionsCard';

let server: Server;
const pageHits: string[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    const headers = {
      'content-type': 'text/html',
      'access-control-allow-origin': '*',
      'access-control-allow-headers': '*',
    };
    if (req.method === 'OPTIONS') return void res.writeHead(204, headers).end();
    pageHits.push(req.url ?? '');
    const type = (req.url ?? '').split('/').pop();
    res
      .writeHead(200, headers)
      .end(readFileSync(join(__dirname, '..', 'firmware', 'fixtures', `${type}.html`)));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  localStorage.clear();
  const address = server.address();
  localStorage.setItem(
    FIRMWARE_SITE_KEY,
    `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`,
  );
  pageHits.length = 0;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  deviceBackups.offer(null);
  backupRestoreRoute.offer(null);
  projectSetList.offer(null);
  projectSetsRoute.offer(null);
});

// The page another tool offers, standing in for it: it shows where it was opened.
function WhereAmI() {
  const { pathname, search } = useLocation();
  return <p data-testid="opened-page">{pathname + search}</p>;
}

// Backup and restore as this build has it: the device's newest backup and its page.
function offerBackup(latest: (serial: string) => Promise<BackupSummary | null>) {
  deviceBackups.offer({ latest, useOperation: () => 'idle' });
  backupRestoreRoute.offer(WhereAmI);
}

function offerSets(sets: ProjectSetSummary[]) {
  projectSetList.offer(async () => sets);
  projectSetsRoute.offer(WhereAmI);
}

function renderWith(controller: DeviceConnectionController, children: ReactNode) {
  const other = [backupRestoreRoute, projectSetsRoute].filter((route) => route.offered());
  return render(
    <MantineProvider>
      <Notifications />
      <ContextualHelpProvider>
        <DeviceConnectionProvider controller={controller}>
          <MemoryRouter>
            <Routes>
              <Route path="/" element={children} />
              {other.map((route) => (
                <Route key={route.path} path={route.path} element={<WhereAmI />} />
              ))}
            </Routes>
          </MemoryRouter>
        </DeviceConnectionProvider>
      </ContextualHelpProvider>
    </MantineProvider>,
  );
}

const page = (
  <>
    <ConnectionStatusBadge />
    <DeviceStorageMeter />
    <DeviceInfoView />
  </>
);

describe('device information view', () => {
  it('explains how to connect, then shows the simulated EP-40 plainly as a demo, without a firmware check', async () => {
    const { device } = installDeviceEmulator(window as never, { model: 'EP-40' });
    device.unplug();
    offerBackup(async () => null);
    const controller = new DeviceConnectionController();
    renderWith(controller, page);
    expect(await screen.findByText('No device connected')).toBeTruthy();
    expect(screen.getByText('Disconnected')).toBeTruthy();
    // The sample editor is not part of this test's app: no button leads to it.
    expect(screen.queryByText('Open Sample Editor')).toBeNull();
    await waitFor(() => expect(controller.getState().isInitialized).toBe(true));
    clearSessionLogForTests();
    await act(() => controller.setMockMode(true));
    expect(await screen.findByText('EP-40 Riddim')).toBeTruthy();
    expect(screen.getByTestId('connection-status').textContent).toBe('Demo device');
    expect(screen.getByTestId('device-info-demo').textContent).toMatch(/No device is connected/);
    expect(screen.queryByText('Connected')).toBeNull();
    expect(screen.getByText('83 MB used / 128 MB total')).toBeTruthy();
    expect(screen.getByText('48 / 999 samples')).toBeTruthy();
    expect(screen.getByTestId('storage-meter-count').textContent).toBe('48 / 999');
    expect(screen.getByTestId('storage-meter-percent').textContent).toBe('65%');
    expect(screen.getByText('Firmware v1.0.5')).toBeTruthy();
    expect(screen.getByText('No device backup yet')).toBeTruthy();
    // Backup refuses the demo device, so the card says so instead of offering a button.
    expect(screen.getByTestId('device-info-demo-backup').textContent).toBe(DEMO_DEVICE_NO_BACKUP);
    expect(screen.queryByRole('button', { name: 'Back Up Now' })).toBeNull();
    // A firmware check says so in the session log before it asks anything: none was started.
    expect(getSessionLogEntries().filter((e) => e.message.startsWith('[Firmware]'))).toEqual([]);
    expect(pageHits).toEqual([]);
    expect(screen.queryByText(/Update available/)).toBeNull();
    await act(() => controller.setMockMode(false));
  });

  it('shows an emulated device with its firmware update, backup age and nickname', async () => {
    installDeviceEmulator(window as never, { model: 'EP-40', serial: 'SER-40' });
    offerBackup(async (serial) =>
      serial === 'SER-40' ? { createdAt: Date.now() - 3 * 86_400_000 } : null,
    );
    const controller = new DeviceConnectionController();
    renderWith(controller, page);
    expect(await screen.findByText('EP-40', {}, { timeout: 5000 })).toBeTruthy();
    expect(await screen.findByText('Update available → v2.0', {}, { timeout: 5000 })).toBeTruthy();
    expect(pageHits).toEqual(['/downloads/ep-40']);
    expect(await screen.findByText('v2.0 is available for your EP-40')).toBeTruthy();
    expect(await screen.findByText('Device backup: 3 days ago')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Back Up Now' })).toBeTruthy();
    await waitFor(() =>
      expect(screen.getByTestId('storage-meter-count').textContent).toBe('4 / 999'),
    );
    expect(screen.getByText(/MB used \/ 64 MB total/)).toBeTruthy();

    fireEvent.click(screen.getByLabelText('Edit device nickname'));
    const field = screen.getByLabelText('Device nickname');
    fireEvent.change(field, { target: { value: '  Studio box ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(await screen.findByText('Studio box')).toBeTruthy();
    expect(getDevicePrefs('SER-40')).toEqual({ nickname: 'Studio box' });

    fireEvent.click(screen.getByRole('button', { name: 'Back Up Now' }));
    // the page opens on its device backup and starts one
    expect(screen.getByTestId('opened-page').textContent).toBe(
      `${backupRestoreRoute.path}?start=backup`,
    );
    controller.dispose();
  });

  it('shows no backup card and no "Back Up Now" in a build without backup and restore', async () => {
    installDeviceEmulator(window as never, { model: 'EP-40', serial: 'SER-40' });
    const controller = new DeviceConnectionController();
    renderWith(controller, page);
    expect(await screen.findByText('EP-40', {}, { timeout: 5000 })).toBeTruthy();
    await waitFor(() =>
      expect(screen.getByTestId('storage-meter-count').textContent).toBe('4 / 999'),
    );
    expect(screen.queryByRole('button', { name: 'Back Up Now' })).toBeNull();
    expect(screen.queryByText('No device backup yet')).toBeNull();
    expect(screen.queryByText(/Back up now/)).toBeNull();
    controller.dispose();
  });

  it.each([
    [[], ['No sets yet']],
    [
      [
        { id: 'a', name: 'Gig', projectCount: 3 },
        { id: 'b', name: 'New set', projectCount: 0 },
      ],
      ['Gig', 'New set (empty)'],
    ],
  ])('"Load a Set" lists the sets, an empty one marked empty (%j)', async (sets, shown) => {
    offerSets(sets);
    renderWith(new DeviceConnectionController(), <QuickActionsCard links={[]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Load a Set' }));
    await waitFor(() =>
      expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(shown),
    );
  });

  it('"Load a Set" opens the chosen set in Project Sets, and is not offered without them', async () => {
    offerSets([{ id: 'gig one', name: 'Gig', projectCount: 3 }]);
    renderWith(new DeviceConnectionController(), <QuickActionsCard links={[]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Load a Set' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Gig' }));
    const opened = new URL(screen.getByTestId('opened-page').textContent!, 'http://x');
    expect(opened.pathname).toBe(projectSetsRoute.path);
    expect(projectSetsRoute.param(opened.searchParams, 'set')).toBe('gig one');
    cleanup();

    // The list alone, without the page it leads to, is no control either.
    projectSetsRoute.offer(null);
    renderWith(new DeviceConnectionController(), <QuickActionsCard links={[]} />);
    expect(screen.queryByRole('button', { name: 'Load a Set' })).toBeNull();
  });
});
