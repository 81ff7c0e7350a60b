// Which notices the tray shows and which it folds behind their count, and which belong on the
// page in view: plain rules over the notices' heights and their page, so the tray keeps its share.

/** The attribute of a notice that belongs to one page (a tool's state): shown there only. */
export const NOTICE_PAGE = 'data-page';

/**
 * Marks a notice as belonging to the page at `path`: the tray shows it while that page is open
 * and keeps it, unseen, while another is.
 */
export const onPage = (path: string) => ({ [NOTICE_PAGE]: path }) as const;

/** Whether a notice shows on the page at `path`: it names no page, or names that one. */
export function showsOn(notice: object, path: string): boolean {
  const page = (notice as Record<string, unknown>)[NOTICE_PAGE];
  return typeof page !== 'string' || page === path;
}

/** The tray's share of a window `windowHeight` high: a quarter, at most 220 px. */
export const trayCap = (windowHeight: number) => Math.min(Math.round(windowHeight / 4), 220);

export interface FoldInput {
  /** The notices' heights, newest first (0 for one not measured yet). */
  heights: readonly number[];
  /** The room the tray has for its notices and the count between them. */
  room: number;
  /** The space between two notices, and between the last one and the count. */
  gap: number;
  /** The height of the count of folded notices. */
  countHeight: number;
}

/**
 * How many of the newest notices are shown whole: all of them when they fit the room, else as
 * many as fit beside the count of the rest, and the newest always.
 */
export function shownCount({ heights, room, gap, countHeight }: FoldInput): number {
  const total = heights.reduce((sum, h) => sum + h, 0) + gap * Math.max(0, heights.length - 1);
  if (total <= room) return heights.length;
  let used = countHeight;
  let shown = 0;
  for (const height of heights) {
    const next = used + height + gap;
    if (shown > 0 && next > room) break;
    used = next;
    shown += 1;
  }
  return Math.max(1, Math.min(shown, heights.length - 1));
}

/** "1 earlier notice", "3 earlier notices". */
export const foldedText = (count: number) =>
  `${count} earlier ${count === 1 ? 'notice' : 'notices'}`;
