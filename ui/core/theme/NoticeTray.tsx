// Where notices show: a tray in the page's own flow at the top of the content, under the running
// device job, so a notice takes its room from the page instead of covering it. The tray keeps to
// a quarter of the window: the newest notices that fit are shown whole, the older ones fold
// behind their count, which opens them (the tray then scrolls inside). A notice about one page's
// state shows on that page only. Until the shell's layout places the tray (start-up, a screen of
// its own), notices show in their corner.
import { Box, Notification, UnstyledButton } from '@mantine/core';
import {
  Notifications,
  notifications as notices,
  useNotifications,
  type NotificationData,
  type NotificationsProps,
} from '@mantine/notifications';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { createValueStore, useValueStore } from '../state/valueStore';
import { foldedText, shownCount, showsOn, trayCap } from './noticeFold';
import { useNoticeTimers } from './noticeTimers';

/**
 * The height of the region that stays in sight at the top of the content (the running device
 * job and the tray), set on the scroll view by the shell: a page's own sticky part (the editor's
 * pinned keyboard) sticks below it instead of under it.
 */
export const STATUS_REGION_HEIGHT = '--tm-status-height';

/** A sticky `top` that keeps `gap` below the region that stays in sight. */
export const belowStatusRegion = (gap: number) =>
  `calc(var(${STATUS_REGION_HEIGHT}, 0px) + ${gap}px)`;

/** How many trays are placed now; the corner stands in while there are none. */
const traysPlaced = createValueStore(0);

/**
 * Every notice at most this high; a longer one scrolls inside (its title and advice stay
 * reachable). In vh: the desktop's web view (Chromium 102) knows no dynamic viewport units, and
 * there the two are the same.
 */
const NOTICE_MAX_HEIGHT = 'min(45vh, calc(100vh - 2 * var(--mantine-spacing-md)))';

/** The space between two notices, and between the last one shown and the count. */
const GAP = 8;
/** The tray's padding above and below its notices. */
const PADDING = 8;
/** The count's height until it was drawn once. */
const COUNT_HEIGHT = 28;

const corner: NotificationsProps = {
  notificationMaxHeight: NOTICE_MAX_HEIGHT,
  styles: { notification: { overflowY: 'auto' } },
};

/** What the store keeps besides the notice's own look: never handed to the element. */
const STORE_ONLY = new Set([
  'id',
  'message',
  'autoClose',
  'onClose',
  'onOpen',
  'position',
  'priority',
  'allowClose',
  'withCloseButton',
  'renderNotification',
  'withAutoCloseProgress',
  'autoCloseProgressPosition',
  '__sequence',
  'style',
]);

function ownProps(data: NotificationData) {
  const look = Object.fromEntries(Object.entries(data).filter(([key]) => !STORE_ONLY.has(key)));
  return {
    message: data.message,
    look,
    style: data.style as CSSProperties | undefined,
    closable: data.allowClose !== false && data.withCloseButton !== false,
  };
}

/** The window's height, followed as it changes. */
function useWindowHeight(): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const follow = () => setHeight(window.innerHeight);
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  return height;
}

/** Notices in the tray, the newest first: those of every page, and those of the page at `page`. */
export function NoticeTray({ page }: { page: string }) {
  const { notifications, queue } = useNotifications();
  const all = useMemo(() => [...notifications, ...queue].reverse(), [notifications, queue]);
  const here = useMemo(() => all.filter((n) => showsOn(n, page)), [all, page]);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  useNoticeTimers(all, hovered || focused);
  useEffect(() => {
    traysPlaced.update((n) => n + 1);
    return () => traysPlaced.update((n) => n - 1);
  }, []);

  const cap = trayCap(useWindowHeight());
  const [opened, setOpened] = useState(false);
  const [shown, setShown] = useState(here.length);
  /** The room left to the newest notice beside the count, when it alone fills the tray. */
  const [newestRoom, setNewestRoom] = useState<number | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const count = useRef<HTMLButtonElement>(null);
  const countHeight = useRef(COUNT_HEIGHT);
  const ids = here.map((n) => n.id).join('\n');
  // Measured after every change and before it is painted: a notice's height is its element's
  // own, folded or not (a folded one is laid out at full width and clipped to nothing).
  useLayoutEffect(() => {
    const measure = () => {
      const boxes = [...(list.current?.querySelectorAll<HTMLElement>(':scope > .tm-notice') ?? [])];
      // a notice's own height: its content's, even while the room beside the count clips it
      const heights = boxes.map((b) => {
        const notice = b.firstElementChild as HTMLElement | null;
        return notice ? Math.max(notice.offsetHeight, notice.scrollHeight) : 0;
      });
      if (count.current) countHeight.current = count.current.offsetHeight;
      const room = cap - 2 * PADDING;
      const fit = shownCount({ heights, room, gap: GAP, countHeight: countHeight.current });
      setShown(fit);
      // the count stays in sight: a newest notice taller than the room beside it scrolls inside
      const beside = room - GAP - countHeight.current;
      setNewestRoom(fit < heights.length && heights[0] > beside ? Math.max(48, beside) : null);
    };
    measure();
    if (typeof ResizeObserver === 'undefined' || !list.current) return;
    const observer = new ResizeObserver(measure);
    for (const box of list.current.querySelectorAll(':scope > .tm-notice'))
      if (box.firstElementChild) observer.observe(box.firstElementChild);
    return () => observer.disconnect();
  }, [ids, cap]);

  const folded = Math.max(0, here.length - shown);
  const open = opened && folded > 0;
  // with nothing left folded, the next fold starts closed
  if (folded === 0 && opened) setOpened(false);

  const any = here.length > 0;
  return (
    <Box
      className="tm-notice-tray"
      data-testid="notice-tray"
      px="md"
      style={{
        maxHeight: cap,
        overflowY: 'auto',
        paddingBlock: any ? PADDING : 0,
        background: any ? 'var(--mantine-color-body)' : undefined,
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocusCapture={() => setFocused(true)}
      onBlurCapture={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <div ref={list} className="tm-notice-list">
        {here.map((data, index) => {
          const { message, look, style, closable } = ownProps(data);
          const older = index >= shown;
          const hidden = !open && older;
          const maxHeight =
            index === 0 && !open && newestRoom !== null ? newestRoom : NOTICE_MAX_HEIGHT;
          return (
            <div
              key={data.id}
              // the count sits between the notices shown and the older ones it opens
              className={hidden ? 'tm-notice tm-notice-folded' : 'tm-notice'}
              style={{ order: older ? 2 : 0 }}
              data-notice-folded={hidden ? 'true' : undefined}
              id={older ? `notice-tray-older-${index - shown}` : undefined}
            >
              <Notification
                {...look}
                withCloseButton={closable}
                onClose={() => notices.hide(data.id!)}
                style={{ maxHeight, overflowY: 'auto', ...style }}
              >
                {message}
              </Notification>
            </div>
          );
        })}
        {folded > 0 && (
          <UnstyledButton
            ref={count}
            className="tm-notice-count"
            style={{ order: 1 }}
            aria-expanded={open}
            aria-controls={Array.from({ length: folded }, (_, i) => `notice-tray-older-${i}`).join(
              ' ',
            )}
            data-testid="notice-tray-count"
            onClick={() => setOpened(!open)}
          >
            {open ? `Fold the ${foldedText(folded)}` : foldedText(folded)}
            <span aria-hidden="true">{open ? ' ▴' : ' ▾'}</span>
          </UnstyledButton>
        )}
      </div>
    </Box>
  );
}

/**
 * Notices in their corner while no tray is placed: at most 440 px and a third of the window wide,
 * under half its height.
 */
export function CornerNotices() {
  const placed = useValueStore(traysPlaced);
  if (placed > 0) return null;
  return <Notifications {...corner} containerWidth="min(440px, 34vw)" />;
}
