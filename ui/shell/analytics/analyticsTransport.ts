// Sends captured events to the analytics service over HTTP. Without an endpoint or
// project key the transport is absent and nothing is sent.
import { getEndpoint } from '../../core/outside/serviceEndpoints';

export interface CapturedEvent {
  event: string;
  distinctId: string;
  properties: Record<string, unknown>;
  timestamp: string;
}

export interface AnalyticsTransport {
  send(event: CapturedEvent): Promise<void>;
}

export function createHttpTransport(
  host = getEndpoint('analyticsHost'),
  projectKey = getEndpoint('analyticsProjectKey'),
): AnalyticsTransport | null {
  if (!host || !projectKey) return null;
  const url = new URL('/capture/', host).toString();
  return {
    async send(e) {
      await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          api_key: projectKey,
          event: e.event,
          distinct_id: e.distinctId,
          properties: e.properties,
          timestamp: e.timestamp,
        }),
        keepalive: true,
      });
    },
  };
}
