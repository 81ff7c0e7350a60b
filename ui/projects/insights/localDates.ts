// Local calendar helpers: the statistics count days and years as the user's clock shows them,
// so a day is whatever lies between two local midnights (23 or 25 hours across a clock change).

/** The local date as year-month-day with zero-padded month and day. */
export function localIsoDate(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** First and last millisecond of a local calendar year. */
export function localYearRange(year: number): { startMs: number; endMs: number } {
  return {
    startMs: new Date(year, 0, 1).getTime(),
    endMs: new Date(year + 1, 0, 1).getTime() - 1,
  };
}

/** Days from one local date to another, counting calendar days rather than 24-hour spans. */
export function calendarDaysBetween(fromIso: string, toIso: string): number {
  const utc = (iso: string) => {
    const [y, m, d] = iso.split('-').map(Number);
    return Date.UTC(y, m - 1, d);
  };
  return Math.round((utc(toIso) - utc(fromIso)) / 86_400_000);
}

export const MINUTE_MS = 60_000;
