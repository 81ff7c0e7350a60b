import { useState } from 'react';
import { isDesktopHost } from '../../host';
import { appAnalytics } from '../../core/diagnostics/analytics';
import {
  checkForUpdates,
  clearUpdateCache,
  getLastUpdateCheckTime,
  getPlatformDownload,
  InvalidUpdateAnswerError,
  isNewerThanRunning,
  isUpdateServiceConfigured,
  UPDATES_NOT_SET_UP,
  UpdateCheckTimeoutError,
  UpdatesNotSetUpError,
} from '../updates/updateService';
import type { UpdateInfo } from '../updates/updateTypes';
import { notify } from './notify';

export interface ManualCheckOutcome {
  offer: UpdateInfo | null; // the update to offer in the dialog, if any
  checked: boolean; // the service answered: "last checked" moves on
}

const sentence = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/**
 * What a failed manual check says: an answer that does not fit is named (which field holds
 * what), and so is one that did not come in time.
 */
export function updateCheckFailureText(error: unknown): string {
  const why =
    error instanceof InvalidUpdateAnswerError
      ? ` ${sentence(error.damage.message)}`
      : error instanceof UpdateCheckTimeoutError
        ? ` ${error.message}`
        : '';
  return `Could not check for updates.${why} Please try again later.`;
}

// "Check Now" and "Check for Updates": the same manual check from both tabs.
export async function runManualUpdateCheck(): Promise<ManualCheckOutcome> {
  if (!isDesktopHost()) {
    notify('yellow', 'Not Available', 'Update checking is only available in the desktop app');
    return { offer: null, checked: false };
  }
  try {
    clearUpdateCache();
    const info = await checkForUpdates(true);
    void appAnalytics.trackUpdateChecked({ updateAvailable: info.updateAvailable });
    if (!isNewerThanRunning(info)) {
      notify('green', 'No Updates', 'You are using the latest version');
      return { offer: null, checked: true };
    }
    if (await getPlatformDownload(info)) {
      notify('cyan', 'Update Available', `Version ${info.latestVersion} is available`);
      return { offer: info, checked: true };
    }
    notify(
      'cyan',
      'Update Available Soon',
      `Version ${info.latestVersion} is available, but there is no download for your device yet. Please check back shortly.`,
    );
    return { offer: null, checked: true };
  } catch (error) {
    if (error instanceof UpdatesNotSetUpError) {
      notify('gray', 'Updates Not Set Up', error.message);
      return { offer: null, checked: false };
    }
    console.error('Failed to check for updates:', error);
    notify('red', 'Update Check Failed', updateCheckFailureText(error));
    return { offer: null, checked: false };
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
      const outcome = await runManualUpdateCheck();
      setOffer(outcome.offer);
      if (outcome.checked) setLastCheck(new Date());
    } finally {
      setChecking(false);
    }
  };
  // Shown beside the button in a build without an update service.
  const notSetUp = isUpdateServiceConfigured() ? null : UPDATES_NOT_SET_UP;
  return { checking, offer, lastCheck, notSetUp, checkNow, closeOffer: () => setOffer(null) };
}
