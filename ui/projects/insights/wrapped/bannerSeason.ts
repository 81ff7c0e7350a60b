// When the recap banner shows: from 20 November to 10 January, about the year that is ending,
// until the user opened or dismissed it for that year.
export const WRAPPED_DISMISSED_EVENT = 'wrapped-auto-trigger-dismissed';

export const wrappedStorageKey = (year: number) => `wrapped-auto-trigger-${year}`;

/** The recap year the banner would be about on this local date, or null out of season. */
export function bannerYear(now: Date): number | null {
  const month = now.getMonth();
  const day = now.getDate();
  if (month === 0 && day <= 10) return now.getFullYear() - 1;
  if ((month === 10 && day >= 20) || month === 11) return now.getFullYear();
  return null;
}

export function isWrappedDismissed(year: number): boolean {
  try {
    return localStorage.getItem(wrappedStorageKey(year)) === 'dismissed';
  } catch {
    return false;
  }
}

export function markWrappedDismissed(year: number): void {
  try {
    localStorage.setItem(wrappedStorageKey(year), 'dismissed');
  } catch {
    // Without storage the banner simply comes back next visit.
  }
}

/** The year to show the banner for now, or null when it is out of season or dismissed. */
export function visibleBannerYear(now: Date): number | null {
  const year = bannerYear(now);
  return year !== null && !isWrappedDismissed(year) ? year : null;
}
