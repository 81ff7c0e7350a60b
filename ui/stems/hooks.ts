// React bindings of the stems store and the availability rules the shell asks.
import { useEffect, useSyncExternalStore } from 'react';
import { isMobilePlatform } from '../core';
import {
  getStemsState,
  requestStemsStatus,
  restoreInterruptedStemsJob,
  subscribeStems,
} from './store';
import { restoreLastStemsResult } from './library';
import type { StemsModelStatus, StemsStoreState } from './types';

export function useStemsState(): StemsStoreState {
  return useSyncExternalStore(subscribeStems, getStemsState, getStemsState);
}

// Every mount asks the service again: reopening the screen is how a failed status is retried.
export function useStemsStartup(): void {
  useEffect(() => {
    let mounted = true;
    restoreInterruptedStemsJob();
    // The last saved result comes back only once the service has answered.
    void requestStemsStatus(() => mounted).then((answered) => {
      if (answered) void restoreLastStemsResult();
    });
    return () => {
      mounted = false;
    };
  }, []);
}

export function useStemsModelStatus(): { status: StemsModelStatus | null; failed: boolean } {
  useStemsStartup();
  const { modelStatus, modelStatusFailed } = useStemsState();
  return { status: modelStatus, failed: modelStatusFailed };
}

type StatusLike = { sidecar_available?: boolean } | null;

export function isStemsEngineMissing(status: StatusLike, mobile = isMobilePlatform): boolean {
  if (!status) return false;
  return mobile ? status.sidecar_available !== true : status.sidecar_available === false;
}

export function isStemSplitterUnavailable(
  status: StatusLike,
  failed: boolean,
  mobile = isMobilePlatform,
): boolean {
  if (status) return isStemsEngineMissing(status, mobile);
  return mobile && failed;
}
