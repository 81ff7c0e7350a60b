// A failed enumeration's notice stays while the failure holds, is replaced by a later one and
// goes once inputs are found: an error that closed itself after a few seconds went before a
// user at Extra Large text had read it, and faded out under whatever screen was open then.
import { notifications, notificationsStore } from '@mantine/notifications';
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { INPUT_ERROR_NOTICE, useAudioInputs } from './useAudioInputs';

let devices: MediaDeviceInfo[] = [];
let refusal: DOMException | null = null;

beforeEach(() => {
  // test files share one notifications store: start from none
  notifications.clean();
  vi.useFakeTimers();
  devices = [];
  refusal = new DOMException('Requested device not found', 'NotFoundError');
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => devices,
      getUserMedia: async () => {
        if (refusal) throw refusal;
        return { getTracks: () => [] };
      },
      addEventListener() {},
      removeEventListener() {},
    },
  });
});
afterEach(() => {
  cleanup();
  notifications.clean();
  vi.useRealTimers();
});

const shown = () =>
  notificationsStore.getState().notifications.map(({ id, title, autoClose, ...rest }) => ({
    id,
    title,
    autoClose,
    page: (rest as Record<string, unknown>)['data-page'],
  }));

const settle = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

it('keeps the failure notice until inputs are found, one at a time', async () => {
  const { result } = renderHook(() => useAudioInputs());
  await settle();
  // a notice about the tool's own input: shown on the Auto-Sampler's page only
  const notice = {
    id: INPUT_ERROR_NOTICE,
    title: 'No Audio Input Found',
    autoClose: false,
    page: '/auto-sampler',
  };
  expect(shown()).toEqual([notice]);
  // long past any timer the page runs: still there
  await settle(60_000);
  expect(shown()).toEqual([notice]);

  // refused again, now for want of permission: one notice, saying the new reason
  refusal = new DOMException('Permission denied', 'NotAllowedError');
  await act(() => result.current.enumerate());
  expect(shown()).toHaveLength(1);
  expect(shown()[0].title).not.toBe(notice.title);

  refusal = null;
  devices = [{ deviceId: 'mic', groupId: 'g', kind: 'audioinput', label: 'Desk Mic' } as never];
  await act(() => result.current.enumerate());
  expect(result.current.inputs.map((d) => d.label)).toEqual(['Desk Mic']);
  expect(shown()).toEqual([]);
});
