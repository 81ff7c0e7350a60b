// The app's handling of sharing-service links: item and import links open the sharing
// page (switching beta-tester mode on first when the stored preference says so), and the
// intake's events go to analytics only when it may capture.
import { useCallback } from 'react';
import { useNavigate } from 'react-router';
import { appAnalytics } from '../../core/diagnostics/analytics';
import {
  isBetaTester,
  isFeatureDisabled,
  isFeatureHidden,
  setBetaTester,
} from '../../core/settings/featureFlags';
import { getBetaTesterMode } from '../../core/settings/preferences';
import { networkSession, setPendingNetworkLink, useNetworkDeepLinks } from './integrations';

const SHARING_ROUTE = '/velloran-network';

type SharingLink = { kind: 'item'; slug: string } | { kind: 'import'; id: string };

export interface SharingLinkActions {
  applyBeta(on: boolean): void;
  navigate(path: string): void;
}

export async function openSharingLink(link: SharingLink, actions: SharingLinkActions) {
  if (!isBetaTester()) {
    const stored = await getBetaTesterMode().catch(() => false);
    if (stored) {
      setBetaTester(true);
      actions.applyBeta(true);
    }
  }
  if (isFeatureDisabled(SHARING_ROUTE) || isFeatureHidden(SHARING_ROUTE)) return;
  setPendingNetworkLink({ kind: 'item', ref: link.kind === 'item' ? link.slug : link.id });
  actions.navigate(SHARING_ROUTE);
}

export function sendSharingEvent(name: string, properties: Record<string, unknown> = {}) {
  if (appAnalytics.canCapture()) void appAnalytics.track(name, properties);
}

export function useSharingLinks(applyBeta: (on: boolean) => void): void {
  const navigate = useNavigate();
  const onLink = useCallback(
    (link: SharingLink) => {
      void openSharingLink(link, { applyBeta, navigate: (path) => void navigate(path) });
    },
    [applyBeta, navigate],
  );
  useNetworkDeepLinks(networkSession, { onLink, onEvent: sendSharingEvent });
}
