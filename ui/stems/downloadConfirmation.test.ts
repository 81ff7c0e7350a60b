import { describe, expect, it } from 'vitest';
import {
  DOWNLOAD_CONFIRMED_KEY,
  classifyNetworkType,
  downloadConfirmationText,
  downloadConfirmedBefore,
  needsDownloadConfirmation,
  rememberDownloadConfirmed,
} from './downloadConfirmation';

describe('the network a download would use', () => {
  it.each([
    [undefined, 'unknown'],
    [{}, 'unknown'],
    [{ type: 'wifi' }, 'wifi'],
    [{ type: 'ethernet' }, 'wifi'],
    [{ type: 'ethernet', saveData: true }, 'cellular'],
    [{ type: 'cellular' }, 'cellular'],
    [{ type: 'wimax' }, 'cellular'],
    [{ type: 'bluetooth' }, 'unknown'],
  ] as const)('%j is %s', (connection, network) => {
    expect(classifyNetworkType(connection)).toBe(network);
  });
});

describe('asking before a download', () => {
  it.each([
    // The desktop never asks, whatever the network.
    [false, 'cellular', false, false],
    [false, 'unknown', false, false],
    [true, 'wifi', false, false],
    [true, 'cellular', true, true],
    [true, 'unknown', false, true],
    [true, 'unknown', true, false],
  ] as const)('mobile %s on %s, confirmed before %s: asks %s', (mobile, network, before, asks) => {
    expect(needsDownloadConfirmation({ mobile, network, confirmedBefore: before })).toBe(asks);
  });

  it('words the question by network', () => {
    expect(downloadConfirmationText('cellular', '166MB')).toEqual({
      title: 'Download the Splitter Pack?',
      body: "You're on mobile data. The splitter pack is 166MB, so I'd connect to Wi-Fi first. It only downloads once.",
      confirm: 'Download Now',
      cancel: 'Not Now',
    });
    expect(downloadConfirmationText('unknown', '84MB').body).toBe(
      "The splitter pack is 84MB and only downloads once. If you're on mobile data, I'd connect to Wi-Fi first.",
    );
  });

  it('remembers a confirmation and reads a failing store as not confirmed', () => {
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    };
    expect(downloadConfirmedBefore(storage)).toBe(false);
    rememberDownloadConfirmed(storage);
    expect(store.get(DOWNLOAD_CONFIRMED_KEY)).toBe('1');
    expect(downloadConfirmedBefore(storage)).toBe(true);
    const broken = {
      getItem: () => {
        throw new Error('blocked');
      },
      setItem: () => {
        throw new Error('blocked');
      },
    };
    expect(downloadConfirmedBefore(broken)).toBe(false);
    expect(() => rememberDownloadConfirmed(broken)).not.toThrow();
  });
});
