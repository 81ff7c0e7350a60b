// Mounts the deep-link intake for a session (once for the life of the app).
import { useEffect } from 'react';
import {
  type NetworkEventSink,
  type NetworkLinkHandler,
  registerDeepLinkIntake,
} from './deepLinkIntake';
import type { NetworkSession } from './networkSession';

export interface NetworkDeepLinkOptions {
  enabled?: boolean;
  onLink?: NetworkLinkHandler;
  onEvent?: NetworkEventSink;
}

export function useNetworkDeepLinks(
  session: NetworkSession,
  { enabled = true, onLink, onEvent }: NetworkDeepLinkOptions = {},
): void {
  useEffect(() => {
    if (!enabled) return;
    registerDeepLinkIntake(session, { onLink, onEvent });
  }, [session, enabled, onLink, onEvent]);
}
