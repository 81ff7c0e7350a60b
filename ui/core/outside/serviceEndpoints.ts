// Addresses of the outside services. Each is a build setting and empty by default; an
// empty address switches its feature off, so nothing is contacted.
//
// In the browser build (never inside the desktop host) a test may point a service at a
// local server with the localStorage key "tamblewick_endpoint_override:<name>".
import { isDesktopHost } from '../../host';

export type EndpointName =
  | 'studioOrigin'
  | 'productOrigin'
  | 'downloadOrigin'
  | 'analyticsHost'
  | 'analyticsProjectKey'
  | 'sharingOrigin'
  | 'sampleToolUrl';

const BUILT_IN: Record<EndpointName, string> = {
  studioOrigin: import.meta.env.VITE_STUDIO_ORIGIN ?? '',
  productOrigin: import.meta.env.VITE_PRODUCT_ORIGIN ?? '',
  downloadOrigin: import.meta.env.VITE_DOWNLOAD_ORIGIN ?? '',
  analyticsHost: import.meta.env.VITE_ANALYTICS_HOST ?? '',
  analyticsProjectKey: import.meta.env.VITE_ANALYTICS_PROJECT_KEY ?? '',
  // The sharing service's public origin; the host's URL scope and page policy list the same one.
  sharingOrigin: import.meta.env.VITE_SHARING_ORIGIN ?? 'https://network.velloran.com',
  // The device maker's web tool that can put the factory content back on a device.
  sampleToolUrl: import.meta.env.VITE_SAMPLE_TOOL_URL ?? '',
};

export const ENDPOINT_OVERRIDE_PREFIX = 'tamblewick_endpoint_override:';

// Inside the desktop program only the host can move the sharing service, and only to the
// development origin its URL scope already allows (a test switch of the host).
function hostSharingOrigin(): string | undefined {
  const origin = (globalThis as { __TAMBLEWICK_SHARING_ORIGIN__?: unknown })
    .__TAMBLEWICK_SHARING_ORIGIN__;
  return typeof origin === 'string' && origin ? origin : undefined;
}

export function getEndpoint(name: EndpointName): string {
  if (isDesktopHost()) {
    if (name === 'sharingOrigin') return hostSharingOrigin() ?? BUILT_IN[name];
  } else {
    try {
      const override = localStorage.getItem(ENDPOINT_OVERRIDE_PREFIX + name);
      if (override) return override;
    } catch {
      // No storage: the built-in value stands.
    }
  }
  return BUILT_IN[name];
}

// True when a browser-build test has pointed this service at its own server.
export function hasEndpointOverride(name: EndpointName): boolean {
  if (isDesktopHost()) return false;
  try {
    return !!localStorage.getItem(ENDPOINT_OVERRIDE_PREFIX + name);
  } catch {
    return false;
  }
}
