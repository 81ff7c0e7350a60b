import { useState } from 'react';
import { isDesktopHost } from '../../host';
import { appAnalytics } from '../../core/analytics';
import {
  checkForUpdates,
  clearUpdateCache,
  getLastUpdateCheckTime,
  getPlatformDownload,
} from '../updates/updateService';
import type { UpdateInfo } from '../updates/updateTypes';
import { notify } from './notify';

// "Check Now" and "Check for Updates": the same manual check from both tabs. Answers the
// update to offer in the dialog, if any.
export async function runManualUpdateCheck(): Promise<UpdateInfo | null> {
  if (!isDesktopHost()) {
    notify('yellow', 'Not Available', 'Update checking is only available in the desktop app');
    return null;
  }
  try {
    clearUpdateCache();
    const info = await checkForUpdates(true);
    void appAnalytics.trackUpdateChecked({ updateAvailable: info.updateAvailable });
    if (!info.updateAvailable) {
      notify('green', 'No Updates', 'You are using the latest version');
      return null;
    }
    if (await getPlatformDownload(info)) {
      notify('cyan', 'Update Available', `Version ${info.latestVersion} is available`);
      return info;
    }
    notify(
      'cyan',
      'Update Available Soon',
      `Version ${info.latestVersion} is available, but there is no download for your device yet. Please check back shortly.`,
    );
    return null;
  } catch (error) {
    console.error('Failed to check for updates:', error);
    notify('red', 'Update Check Failed', 'Could not check for updates. Please try again later.');
    return null;
  }
}

// The state behind a "check now" button: busy flag, the update to offer, last check time.
export function useManualUpdateCheck() {
  const [checking, setChecking] = useState(false);
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  const [lastCheck, setLastCheck] = useState(getLastUpdateCheckTime);
  const checkNow = async () => {
    setChecking(true);
    try {
      setOffer(await runManualUpdateCheck());
      setLastCheck(new Date());
    } finally {
      setChecking(false);
    }
  };
  return { checking, offer, lastCheck, checkNow, closeOffer: () => setOffer(null) };
}
