import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost, setFallbackHost, type FakeHost } from '../host';
import { RUNNING_JOB_KEY, createStemsStore, type StemsStore } from './StemsStore';
import { modelStatus as status } from './testFixtures';
import type { StemsModelStatus } from './types';
import { useStemsModelStatus, useStemsOf } from './useStems';

vi.mock('@mantine/notifications', () => ({
  notifications: { show: () => undefined, hide: () => undefined },
}));

let host: FakeHost;
const statusCalls = () => host.calls.filter((c) => c.name === 'stems_model_status').length;

let store: StemsStore;

beforeEach(() => {
  store = createStemsStore();
  localStorage.clear();
  host = createFakeHost();
  setFallbackHost(host);
});
afterEach(() => {
  cleanup();
  setFallbackHost(null);
});

describe('useStems', () => {
  it('asks the service at every mount, so mounting again retries a failed status', async () => {
    host.handle('stems_model_status', () => Promise.reject('no engine'));
    const first = renderHook(() => useStemsModelStatus(store));
    await waitFor(() => expect(first.result.current.failed).toBe(true));
    expect(first.result.current.status).toBeNull();
    first.unmount();

    host.handle('stems_model_status', () => status('present'));
    const second = renderHook(() => useStemsOf(store));
    await waitFor(() => expect(second.result.current.modelStatus).toEqual(status('present')));
    expect(second.result.current.modelStatusFailed).toBe(false);
    expect(statusCalls()).toBe(2);
  });

  it('drops an answer that arrives after the binding is gone', async () => {
    let answer!: (s: StemsModelStatus) => void;
    host.handle('stems_model_status', () => new Promise((resolve) => (answer = resolve)));
    const { unmount } = renderHook(() => useStemsOf(store));
    await waitFor(() => expect(statusCalls()).toBe(1));
    unmount();
    await act(async () => answer(status('present')));
    expect(store.getState().modelStatus).toBeNull();
  });

  it('turns a split that was running when the app closed into its failure at mount', async () => {
    host.handle('stems_model_status', () => status('present'));
    localStorage.setItem(
      RUNNING_JOB_KEY,
      JSON.stringify({
        version: 1,
        jobId: 'j1',
        sourcePath: '/music/song.wav',
        sourceName: 'song',
        startedAt: 0,
      }),
    );
    const { result } = renderHook(() => useStemsOf(store));
    await waitFor(() => expect(result.current.error).toMatchObject({ stage: 'interrupted' }));
    expect(result.current.lastSourcePath).toBe('/music/song.wav');
    expect(localStorage.getItem(RUNNING_JOB_KEY)).toBeNull();
  });

  it('carries the store operations, whose effects show in the state it returns', async () => {
    host.handle('stems_model_status', () => status('absent'));
    host.handle('stems_import_model', () => status('present'));
    const { result } = renderHook(() => useStemsOf(store));
    await waitFor(() => expect(result.current.modelStatus).toEqual(status('absent')));
    let installed = false;
    await act(async () => {
      installed = await result.current.importModel('/packs/htdemucs-4s.bin');
    });
    expect(installed).toBe(true);
    expect(result.current.modelStatus?.models[0].state).toBe('present');
    expect(host.calls.find((c) => c.name === 'stems_import_model')?.args).toEqual({
      sourcePath: '/packs/htdemucs-4s.bin',
    });
  });
});
