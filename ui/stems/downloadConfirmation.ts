// Whether a pack download asks first (mobile data, or an unknown network on a phone) and
// the words of that question. On a desktop the download always starts at once.

export type NetworkType = 'wifi' | 'cellular' | 'unknown';

export const DOWNLOAD_CONFIRMED_KEY = 'tamblewick_stems_download_confirmed';

/** The browser's network information, when it offers any. */
export interface NetworkConnectionInfo {
  type?: string;
  saveData?: boolean;
}

export function classifyNetworkType(
  connection: NetworkConnectionInfo | null | undefined,
): NetworkType {
  if (!connection) return 'unknown';
  if (connection.saveData) return 'cellular';
  if (connection.type === 'wifi' || connection.type === 'ethernet') return 'wifi';
  if (connection.type === 'cellular' || connection.type === 'wimax') return 'cellular';
  return 'unknown';
}

export function needsDownloadConfirmation(options: {
  mobile: boolean;
  network: NetworkType;
  confirmedBefore: boolean;
}): boolean {
  if (!options.mobile || options.network === 'wifi') return false;
  if (options.network === 'cellular') return true;
  return !options.confirmedBefore;
}

export function downloadConfirmationText(network: NetworkType, sizeText: string) {
  return {
    title: 'Download the Splitter Pack?',
    body:
      network === 'cellular'
        ? `You're on mobile data. The splitter pack is ${sizeText}, so I'd connect to Wi-Fi first. It only downloads once.`
        : `The splitter pack is ${sizeText} and only downloads once. If you're on mobile data, I'd connect to Wi-Fi first.`,
    confirm: 'Download Now',
    cancel: 'Not Now',
  };
}

/** Whether a download was confirmed before; a storage failure counts as not. */
export function downloadConfirmedBefore(storage: Pick<Storage, 'getItem'> = localStorage): boolean {
  try {
    return storage.getItem(DOWNLOAD_CONFIRMED_KEY) === '1';
  } catch {
    return false;
  }
}

export function rememberDownloadConfirmed(storage: Pick<Storage, 'setItem'> = localStorage): void {
  try {
    storage.setItem(DOWNLOAD_CONFIRMED_KEY, '1');
  } catch {
    // Not remembering only means asking again next time.
  }
}
