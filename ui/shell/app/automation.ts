// Automation mode: the page is driven by a test harness, so no start-up dialogs open.
export function isAutomationMode(): boolean {
  if (typeof window === 'undefined') return false;
  if (navigator.webdriver === true) return true;
  if ('__playwright' in window) return true;
  const query = window.location.search || window.location.hash.split('?')[1] || '';
  return (
    new URLSearchParams(query.startsWith('?') ? query : `?${query}`).get('skipModals') === 'true'
  );
}

// The navigation bar's expanded width for a font scale.
export function sidebarWidthFor(fontScale: number): number {
  if (fontScale <= 1) return 230;
  if (fontScale <= 1.25) return 270;
  return 310;
}

export function pageName(pathname: string): string {
  const name = pathname.replace(/^\//, '');
  return name === '' ? 'home' : name;
}
