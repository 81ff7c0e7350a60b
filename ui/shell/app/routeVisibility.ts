import { useMemo } from 'react';
import { isFeatureDisabled, isFeatureHidden } from '../../core/settings/featureFlags';
import { stemSplitterStatus } from '../../core';
import { shellIntegrations } from '../../core/registry';
import type { RouteVisibility } from './toolRoutes';

const STEM_SPLITTER = '/stem-splitter';

function noStems() {
  return { status: null, failed: false };
}

// Which routes exist now: the feature flags (which follow the beta-tester switch) and the
// stem service's status, which withdraws the stem splitter once it is known to have no backend.
export function useRouteVisibility(
  betaTester: boolean,
): RouteVisibility & { redirects(path: string): boolean } {
  const useStemsStatus = stemSplitterStatus.offered() ?? noStems;
  const { status, failed } = useStemsStatus();
  return useMemo(() => {
    const engineMissing =
      status !== null &&
      (shellIntegrations.isStemsEngineMissing?.(status) ?? status.sidecar_available === false);
    const splitterUnavailable =
      shellIntegrations.isStemSplitterUnavailable?.(status, failed) ?? engineMissing;
    const isHidden = (path: string) =>
      isFeatureHidden(path) || (path === STEM_SPLITTER && engineMissing);
    const isDisabled = (path: string) => isFeatureDisabled(path);
    return {
      isHidden,
      isDisabled,
      redirects: (path: string) =>
        isHidden(path) || isDisabled(path) || (path === STEM_SPLITTER && splitterUnavailable),
    };
    // The switch itself lives in the feature-flag module; betaTester re-evaluates it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [betaTester, status, failed]);
}
