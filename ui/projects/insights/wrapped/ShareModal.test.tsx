import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';

// What the PNG renderer was handed: the frame as it stood at the moment of export.
const rendered: HTMLElement[] = [];
vi.mock('html-to-image', () => ({
  toBlob: (node: HTMLElement) => {
    rendered.push(node.cloneNode(true) as HTMLElement);
    return Promise.resolve(new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' }));
  },
}));
// A QR generator that never answers, as a stalled one would.
vi.mock('qrcode', () => ({ default: { toDataURL: () => new Promise(() => undefined) } }));

const { ShareModal } = await import('./ShareModal');

beforeAll(() => {
  stubMatchMedia();
  // The logo loads at once (happy-dom fetches no images).
  class LoadingImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(_url: string) {
      queueMicrotask(() => this.onload?.());
    }
  }
  Object.defineProperty(window, 'Image', { configurable: true, value: LoadingImage });
  URL.createObjectURL = () => 'blob:card';
  URL.revokeObjectURL = () => undefined;
});
beforeEach(() => {
  rendered.length = 0;
  vi.useFakeTimers();
  localStorage.setItem('tamblewick_endpoint_override:studioOrigin', 'https://studio.example');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe('share dialog export', () => {
  it.each([
    ['dark', '0.6'],
    ['light', '0.4'],
  ] as const)(
    'exports in the %s scheme with the watermark at %s and no QR once the code took over 5 s',
    async (scheme, opacity) => {
      render(
        <MantineProvider forceColorScheme={scheme}>
          <Notifications />
          <ShareModal opened onClose={() => undefined} cardName="Top FX" caption="A caption.">
            <div>card body</div>
          </ShareModal>
        </MantineProvider>,
      );
      expect(screen.getByText('Preparing share image...')).toBeTruthy();
      expect(
        (screen.getByText('Download PNG').closest('button') as HTMLButtonElement).disabled,
      ).toBe(true);
      // The QR code stalls: at 4.999 s the dialog still waits, at 5 s it goes on without it.
      await act(async () => {
        await vi.advanceTimersByTimeAsync(4999);
      });
      expect(screen.queryByText('Preparing share image...')).not.toBeNull();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
      });
      expect(screen.queryByText('Preparing share image...')).toBeNull();
      // Nothing export-only is on screen before the export.
      expect(document.querySelector('[data-testid="share-watermark"]')).toBeNull();

      fireEvent.click(screen.getByText('Download PNG'));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(100);
      });
      expect(rendered).toHaveLength(1);
      const watermark = rendered[0].querySelector<HTMLElement>('[data-testid="share-watermark"]');
      expect(watermark?.style.opacity).toBe(opacity);
      expect(watermark?.textContent).toContain('Tamblewick');
      expect(rendered[0].querySelector('[data-testid="share-qr"]')).toBeNull();
      expect(rendered[0].textContent).toContain('card body');
      expect(document.querySelector('[data-testid="share-watermark"]')).toBeNull();
    },
  );
});
