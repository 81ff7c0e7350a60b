// The Live Set dialog's outcome after the save dialog: a dismissed save goes back to idle
// without a word or an event, a saved ZIP reports its tracks and logs one "als_exported".
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import { fakeBuffer } from '../../testing/fakeAudio';
import { buildProject, note, pad } from '../../testing/projectBuilder';

const platform = vi.hoisted(() => ({
  result: 'cancelled' as string,
  names: [] as string[],
  events: [] as string[],
}));
vi.mock('../../../core', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  shareFile: async (_data: unknown, name: string) => {
    platform.names.push(name);
    return platform.result;
  },
  logEvent: async (name: string) => void platform.events.push(name),
}));

const { AbletonExportDialog } = await import('./AbletonExportDialog');

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const project = buildProject({
  name: 'Live Beat',
  pads: { a: [pad(1, 5)] },
  patterns: { a01: [note(0, 1)] },
  scenes: [[1, 0, 0, 0]],
});

describe('Live Set export dialog outcome', () => {
  it.each([
    ['a dismissed save returns to idle without a message or an event', 'cancelled', false],
    ['a saved ZIP reports its tracks and logs the export', 'downloaded', true],
  ])('%s', async (_, result, saved) => {
    platform.result = result;
    platform.names.length = 0;
    platform.events.length = 0;
    const onExported = vi.fn();
    render(
      <MantineProvider>
        <AbletonExportDialog
          opened
          onClose={() => undefined}
          project={project}
          sceneCount={1}
          sounds={{
            getAudioBuffer: () => fakeBuffer(0.1, 44100, 0.25),
            getRootNote: () => 60,
            getNativeSampleRate: () => 44100,
          }}
          modelName="EP-133"
          onExported={onExported}
        />
      </MantineProvider>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Export to Ableton' }));
    });
    await waitFor(() => expect(platform.names).toHaveLength(1));
    expect(platform.names[0]).toMatch(/^Live_Beat.*_Ableton\.zip$/);
    await waitFor(() =>
      expect(
        (screen.getByRole('button', { name: 'Export to Ableton' }) as HTMLButtonElement).disabled,
      ).toBe(false),
    );
    if (saved) {
      expect(
        screen.getByText(/^Export complete\. Wrote \d+ tracks? to the Live Project folder\.$/),
      ).toBeTruthy();
      expect(platform.events).toEqual(['als_exported']);
      expect(onExported).toHaveBeenCalledTimes(1);
    } else {
      expect(screen.queryByText(/Export complete/)).toBeNull();
      expect(screen.queryByText('Building Ableton Live Set...')).toBeNull();
      expect(platform.events).toEqual([]);
      expect(onExported).not.toHaveBeenCalled();
    }
    // no error text: the only alert left is the dialog's standing notice
    expect(
      screen
        .getAllByRole('alert')
        .map((a) => (a.textContent ?? '').includes('Preview Export, Some Features Deferred')),
    ).toEqual([true]);
  });
});
