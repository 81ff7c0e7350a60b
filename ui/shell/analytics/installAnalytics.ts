import { hostPlatform, isDesktopHost } from '../../host';
import { setAnalyticsAdapter } from '../../core/diagnostics/analytics';
import { createAnalyticsClient, installUncaughtErrorCapture } from './analyticsClient';
import { createHttpTransport } from './analyticsTransport';

// Installs the analytics client behind `appAnalytics`; called once by the entry.
export function installAnalytics(): void {
  const client = createAnalyticsClient({
    transport: createHttpTransport(),
    platformName: () => (isDesktopHost() ? hostPlatform() : Promise.resolve('web')),
  });
  setAnalyticsAdapter(client);
  installUncaughtErrorCapture(client);
}
