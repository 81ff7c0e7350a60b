// The editor's recoverable session is written once typing pauses, not once per keystroke.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MultisampleProvider, SESSION_SAVE_DELAY_MS, useMultisample } from './MultisampleProvider';
import { loadAction } from './testFixtures';

const saved = vi.hoisted(() => ({ sessions: [] as { state: { settings?: unknown } }[] }));
vi.mock(import('../../core/sessions/sessionStore'), async (original) => ({
  ...(await original()),
  saveSession: async (session) => {
    saved.sessions.push(session as never);
  },
}));

const probe: { api: ReturnType<typeof useMultisample> | null } = { api: null };
function Probe() {
  const api = useMultisample();
  useEffect(() => {
    probe.api = api;
  });
  return null;
}

const buffer = () =>
  ({
    numberOfChannels: 1,
    length: 4,
    sampleRate: 46875,
    duration: 4 / 46875,
    getChannelData: () => new Float32Array(4),
  }) as unknown as AudioBuffer;

beforeEach(() => {
  vi.useFakeTimers();
  saved.sessions = [];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('session saving', () => {
  it('writes once after a burst of name changes, with the last name', async () => {
    render(
      <MantineProvider>
        <MultisampleProvider>
          <Probe />
        </MultisampleProvider>
      </MantineProvider>,
    );
    act(() => probe.api!.dispatch(loadAction('a.wav', { audioBuffer: buffer() })));
    expect(probe.api!.activeFiles.map((f) => f.isLoaded)).toEqual([true]);
    for (const name of ['K', 'Ki', 'Kic', 'Kick']) {
      act(() => probe.api!.dispatch({ type: 'SET_PRESET_NAME', payload: name }));
      await act(async () => void vi.advanceTimersByTime(SESSION_SAVE_DELAY_MS / 4));
    }
    expect(saved.sessions).toHaveLength(0);
    await act(async () => void vi.advanceTimersByTime(SESSION_SAVE_DELAY_MS));
    expect(saved.sessions).toHaveLength(1);
    expect(JSON.stringify(saved.sessions[0].state.settings)).toContain('"presetName":"Kick"');
  });
});
