// Opens an address in the system browser: through the host's opener inside the desktop
// program, in a new tab without opener or referrer elsewhere.
import { isDesktopHost } from '../../host';
import { openUrl } from '../../shell/platform/hostOpener';

export function openExternal(address: string): void {
  if (isDesktopHost())
    void openUrl(address).catch((error) =>
      console.warn('[DeviceInfo] Could not open link:', error),
    );
  else window.open(address, '_blank', 'noopener,noreferrer');
}
