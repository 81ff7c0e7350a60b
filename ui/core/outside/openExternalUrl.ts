import { isDesktopHost, openUrl } from '../../host';

// Opens an address in the system browser: through the host's opener inside the program,
// as a new window without opener or referrer in a plain browser.
export async function openExternalUrl(url: string): Promise<void> {
  if (isDesktopHost()) {
    await openUrl(url);
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
