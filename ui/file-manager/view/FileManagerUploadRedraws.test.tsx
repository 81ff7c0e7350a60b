// The file manager page uploading a drop to the emulated device at a device's pace (each
// request answered after 1 ms of a fake clock): the page, the device job bar and the uploading
// row's bar redraw together once a second, so the upload costs a commit per redraw besides its
// start and its end, and nothing renders in between (no update equal to what a view drew
// replayed by React, no bar that appears mid-transfer drawing itself, no background cache sync
// taking a long upload for idle time).
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { TRANSFER_REDRAW_MS } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { DeviceConnectionController, DeviceConnectionProvider, DeviceJobBar } from '../../device';
import { installDeviceEmulator } from '../../testing/device-emulator';
import { PendingUploadProvider } from '../pending/PendingUploadProvider';
import { createWavFile } from '../transfer/soundFiles';
import { FileManagerPage } from './FileManagerPage';

beforeAll(() => stubMatchMedia());
beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'performance'],
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A 16-bit WAV of `samples` samples of a tone (mono, or stereo of half as many frames). */
function wav(samples: number, channels: 1 | 2 = 1): ArrayBuffer {
  const pcm = new Int16Array(samples).map((_, i) => Math.round(Math.sin(i / 9) * 9000));
  const format = { format: 's16', samplerate: 46_875, channels } as const;
  return createWavFile(new Uint8Array(pcm.buffer), format).slice().buffer;
}

/** Moves the fake clock on in small steps until `what` holds. */
async function until(what: () => boolean, limitMs = 60_000) {
  for (let waited = 0; !what(); waited += 10) {
    if (waited > limitMs) throw new Error('not reached within a minute of the fake clock');
    await act(() => vi.advanceTimersByTimeAsync(10));
  }
}

const row = (slot: number) => document.querySelector(`[data-slot="${slot}"]`);

describe('the file manager uploading at a device pace', () => {
  it('draws a drop of 41 sounds in one commit per redraw besides its start and end', async () => {
    const { emulator } = installDeviceEmulator(window as never, {
      model: 'EP-133',
      serial: 'REDRAWS',
      latencyMs: 1,
      sounds: [],
    });
    const controller = new DeviceConnectionController();
    let commits = 0;
    render(
      <MantineProvider env="test">
        <ContextualHelpProvider>
          <DeviceConnectionProvider controller={controller}>
            <PendingUploadProvider>
              <MemoryRouter>
                <Profiler id="app" onRender={() => commits++}>
                  <DeviceJobBar />
                  <FileManagerPage />
                </Profiler>
              </MemoryRouter>
            </PendingUploadProvider>
          </DeviceConnectionProvider>
        </ContextualHelpProvider>
      </MantineProvider>,
    );
    await until(() => row(1) !== null);
    // the list settled, and the background cache sync of the empty device over
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    // 40 short sounds and one of 4 MB (stereo, 21 s: within what the device plays), whose
    // upload alone outlasts the cache sync's quiet wait
    const files = [
      ...Array.from(
        { length: 40 },
        (_, i) => new File([wav(14_000)], `s${String(i + 1).padStart(2, '0')}.wav`),
      ),
      new File([wav(2_000_000, 2)], 'zlong.wav'),
    ];
    const requests = emulator.requests.length;
    const before = commits;
    // Date is the fake clock here: the upload's time as the timers advanced it, not the machine's
    const start = Date.now();
    // dropped straight on row 1, as a file manager of another program drops (no drag over it)
    fireEvent.drop(row(1)!, {
      dataTransfer: { files, items: [], types: ['Files'], getData: () => '' },
    });
    await until(
      () =>
        screen.queryByTestId('device-job-bar') === null &&
        row(41)?.getAttribute('data-occupied') === 'true',
    );
    const took = Date.now() - start;
    // about 6,000 requests in about 6 s: six redraws, the drop's rows, and the end (the last
    // rows with the bar gone, the header's figures, the list read again); the code before
    // drew 13 (a drag end's unchanged state, a row's bar drawing itself, the bar's end apart)
    expect(emulator.requests.length - requests).toBeGreaterThan(5000);
    expect(took).toBeGreaterThan(5 * TRANSFER_REDRAW_MS);
    expect(commits - before).toBeLessThanOrEqual(Math.ceil(took / TRANSFER_REDRAW_MS) + 3);
    // every sound on the device, the long one whole
    for (let slot = 1; slot <= 41; slot++) expect(emulator.fs.sound(slot)).toBeTruthy();
    expect(emulator.fs.sound(41)?.data?.length).toBe(4_000_000);
    controller.dispose();
  });
});
