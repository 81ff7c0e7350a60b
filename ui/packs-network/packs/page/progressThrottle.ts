// Progress shown at most a few times a second. Each shown step repaints the page, and in the
// desktop program under software rendering every repaint holds up the host's replies, so a
// fast import drawing every file slowed itself down.
import type { ImportProgress } from '../packImport';

export function throttleProgress(
  show: (progress: ImportProgress | null) => void,
  intervalMs = 150,
): (progress: ImportProgress | null) => void {
  let shownAt = -Infinity;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest: ImportProgress | null = null;
  const showNow = (progress: ImportProgress | null) => {
    if (timer) clearTimeout(timer);
    timer = null;
    shownAt = Date.now();
    show(progress);
  };
  return (progress) => {
    latest = progress;
    const now = Date.now();
    // Clearing, the last file and a step after a quiet spell show at once.
    if (!progress || progress.current >= progress.total || now - shownAt >= intervalMs) {
      showNow(progress);
      return;
    }
    timer ??= setTimeout(() => showNow(latest), intervalMs - (now - shownAt));
  };
}
