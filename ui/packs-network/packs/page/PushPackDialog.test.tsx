// Pushing a pack shows its progress in the dialog and in the device job bar in one wording from
// one source: at every commit the two lines read the same sample of the same count.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import {
  DeviceConnectionController,
  DeviceConnectionProvider,
  DeviceJobBar,
} from '../../../device';
import { addSamplePack } from '../../../library';
import {
  freshLibraryDatabase,
  makeWav,
  packSample,
  useBrowserPacks,
} from '../../../library/testing/packHarness';
import { installDeviceEmulator } from '../../../testing/device-emulator';
import { createPackMutationGuard } from './packMutationGuard';
import { PushPackDialog } from './PushPackDialog';

beforeAll(() => stubMatchMedia());
beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserPacks();
});
let controller: DeviceConnectionController | null = null;
afterEach(() => {
  cleanup();
  controller?.dispose();
  controller = null;
});

const SAMPLES = 8;

it('says the same sample of the same count in the dialog as in the job bar', async () => {
  const { emulator } = installDeviceEmulator(window as never, {
    model: 'EP-133',
    serial: 'PUSH-LINES',
    latencyMs: 3,
    sounds: [],
  });
  const pack = await addSamplePack({
    name: 'Lines',
    tags: [],
    // long enough that the push outlasts several of the bar's redraws
    samples: Array.from({ length: SAMPLES }, (_, i) =>
      packSample(`tone ${i + 1}`, { audioData: makeWav(60_000, 44100, 16, 1, i + 1) }),
    ),
  });
  controller = new DeviceConnectionController();
  /** The two progress lines as each commit left them, while both were shown. */
  const pairs: [string, string][] = [];
  const record = () => {
    const bar = screen.queryByTestId('device-job-doing')?.textContent ?? null;
    const dialog =
      document.querySelector('[role="dialog"] [aria-live="polite"]')?.textContent ?? null;
    if (bar !== null && dialog !== null) pairs.push([dialog, bar]);
  };
  render(
    <MantineProvider env="test">
      <DeviceConnectionProvider controller={controller}>
        <Profiler id="page" onRender={record}>
          <DeviceJobBar />
          <PushPackDialog
            pack={pack}
            opened
            onClose={() => undefined}
            guard={createPackMutationGuard(() => undefined)}
          />
        </Profiler>
      </DeviceConnectionProvider>
    </MantineProvider>,
  );
  const push = await screen.findByRole('button', { name: 'Push' });
  await waitFor(() => expect(push).toHaveProperty('disabled', false), { timeout: 20_000 });
  await act(async () => fireEvent.click(push));
  await waitFor(() => expect(emulator.fs.sound(SAMPLES)).toBeTruthy(), { timeout: 30_000 });
  await waitFor(() => expect(screen.queryByTestId('device-job-bar')).toBeNull());

  // the push outlasts a redraw or two, each of which drew both lines: never apart
  expect(pairs.length).toBeGreaterThan(0);
  expect(pairs.filter(([dialog, bar]) => dialog !== bar)).toEqual([]);
  for (const [dialog] of pairs)
    expect(dialog).toMatch(/^(Reading the slots on the device|Pushing sample \d of 8)\.\.\.$/);
}, 60_000);
