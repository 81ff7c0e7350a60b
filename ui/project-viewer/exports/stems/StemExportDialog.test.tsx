// The stem dialog's outcome after the save dialog: a dismissed save goes back to idle without a
// word or an event, a saved ZIP reports success and logs one "stem_exported".
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import { fakeBuffer } from '../../testing/fakeAudio';
import { FakeOfflineContext } from '../../testing/fakeOffline';
import { timelineEvent } from '../../testing/timelineEvent';
import type { StemExportSource } from './renderScenes';

// The save dialog's answer, as the platform would give it, and the event log.
const platform = vi.hoisted(() => ({
  result: 'cancelled' as string,
  names: [] as string[],
  events: [] as string[],
}));
vi.mock('../../../core', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  saveStreamed: async (
    name: string,
    _filters: unknown,
    make: (write: (piece: Uint8Array) => Promise<void>) => Promise<void>,
  ) => {
    platform.names.push(name);
    if (platform.result !== 'cancelled') await make(async () => undefined);
    return { outcome: platform.result };
  },
  logEvent: async (name: string) => void platform.events.push(name),
}));

const { StemExportDialog } = await import('./StemExportDialog');

beforeAll(() => {
  stubMatchMedia();
  // the bounce renders on the Node stand-in for the browser's offline context
  vi.stubGlobal('OfflineAudioContext', FakeOfflineContext);
});
afterAll(() => vi.unstubAllGlobals());
afterEach(() => cleanup());

const source: StemExportSource = {
  noteEventsByGroup: { a: [timelineEvent(0)] },
  bpm: 120,
  barsPerScene: [1],
  ticksPerScene: [384],
  automationCurves: {},
  groupFxSendLevels: {},
  fxSettings: null,
  deviceName: 'EP-133',
  padSoundNames: {},
  callbacks: {
    getAudioBuffer: () => fakeBuffer(0.2, 44100, 0.5),
    getRootNote: () => 60,
    getPlayMode: () => 'oneshot',
    getNativeSampleRate: () => 44100,
    getSoundGainMetadata: () => null,
  },
};

describe('stem export dialog outcome', () => {
  it.each([
    ['a dismissed save returns to idle without a message or an event', 'cancelled', false],
    ['a saved ZIP reports success and logs the export', 'downloaded', true],
  ])('%s', async (_, result, saved) => {
    platform.result = result;
    platform.names.length = 0;
    platform.events.length = 0;
    render(
      <MantineProvider>
        <StemExportDialog
          opened
          onClose={() => undefined}
          source={source}
          sceneCount={1}
          projectName="Beat: One"
        />
      </MantineProvider>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Export Stems' }));
    });
    await waitFor(() => expect(platform.names).toEqual(['Beat__One_stems_dry.zip']));
    if (saved) {
      await screen.findByText('Export complete.');
      expect(platform.events).toEqual(['stem_exported']);
    } else {
      await waitFor(() =>
        expect(
          (screen.getByRole('button', { name: 'Export Stems' }) as HTMLButtonElement).disabled,
        ).toBe(false),
      );
      expect(screen.queryByText('Export complete.')).toBeNull();
      expect(screen.queryByText('Saving...')).toBeNull();
      expect(screen.queryByRole('progressbar')).toBeNull();
      expect(platform.events).toEqual([]);
    }
    // no error text: the only alert left is the dialog's standing notice
    expect(
      screen.getAllByRole('alert').map((a) => (a.textContent ?? '').includes('Heads up')),
    ).toEqual([true]);
  });
});
