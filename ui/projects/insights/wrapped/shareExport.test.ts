import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as core from '../../../core';
import {
  frameHeight,
  prepareQrCode,
  shareFileName,
  watermarkOpacity,
  type ShareAspect,
} from './shareExport';

describe('share export', () => {
  it.each([
    ['Top FX', '9:16', 'top-fx-9x16.png', 853],
    ['Count', '1:1', 'count-1x1.png', 480],
    ['Sound DNA', '1.91:1', 'sound-dna-1-91x1.png', 251],
    ['Year over Year', '1:1', 'year-over-year-1x1.png', 480],
  ] as const)('names %s at %s %s in a 480 × %i frame', (card, aspect, file, height) => {
    expect(shareFileName(card, aspect as ShareAspect)).toBe(file);
    expect(frameHeight(aspect as ShareAspect)).toBe(height);
  });

  it('draws the watermark stronger on dark cards', () => {
    expect(watermarkOpacity('dark')).toBe(0.6);
    expect(watermarkOpacity('light')).toBe(0.4);
  });
});

describe('QR code preparation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gives up after five seconds on a slow generator and warns', async () => {
    const log = vi.spyOn(core, 'sessionLog');
    let finish: (url: string) => void = () => undefined;
    const slow = () => new Promise<string>((resolve) => (finish = resolve));
    const pending = prepareQrCode('https://example.test/tamblewick', slow);
    await vi.advanceTimersByTimeAsync(4999);
    let result: string | null | undefined;
    void pending.then((r) => (result = r));
    await Promise.resolve();
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toBeNull();
    expect(log).toHaveBeenCalledWith(
      'warn',
      '[ShareModal] QR generation exceeded 5000ms, falling back to no-QR export',
    );
    finish('data:late'); // a late answer changes nothing
    expect(await pending).toBeNull();
  });

  it('keeps a code made in time, and goes without one on failure or without an address', async () => {
    expect(await prepareQrCode('https://x.test', () => Promise.resolve('data:qr'))).toBe('data:qr');
    expect(await prepareQrCode('https://x.test', () => Promise.reject(new Error('no')))).toBeNull();
    const generate = vi.fn(() => Promise.resolve('data:qr'));
    expect(await prepareQrCode('', generate)).toBeNull();
    expect(generate).not.toHaveBeenCalled();
  });
});
