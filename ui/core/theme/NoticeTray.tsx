// Where notices show: a tray in the page's own flow at the top of the content, under the running
// device job, so a notice takes its room from the page instead of covering it (three notices in
// a corner once hid the editor's keyboard and the file manager's note at a drop). The tray keeps
// to a share of the window and scrolls inside beyond it. Until the shell's layout places the tray (start-up, a screen of its own),
// notices show in their corner.
import { Box } from '@mantine/core';
import { Notifications, useNotifications, type NotificationsProps } from '@mantine/notifications';
import { useEffect } from 'react';
import { createValueStore, useValueStore } from '../valueStore';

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

/** Every notice at most this high; a longer one scrolls inside (its title and advice stay reachable). */
const NOTICE_MAX_HEIGHT = 'min(45dvh, calc(100dvh - 2 * var(--mantine-spacing-md)))';

const shared: NotificationsProps = {
  notificationMaxHeight: NOTICE_MAX_HEIGHT,
  styles: { notification: { overflowY: 'auto' } },
};

/** The tray's share of the window: beyond it, it scrolls inside. */
const TRAY_MAX_HEIGHT = 'min(25dvh, 220px)';

/** Notices in the tray: in the page's flow, as wide as the content, the newest first. */
export function NoticeTray() {
  const { notifications } = useNotifications();
  useEffect(() => {
    traysPlaced.update((n) => n + 1);
    return () => traysPlaced.update((n) => n - 1);
  }, []);
  const any = notifications.length > 0;
  return (
    <Box
      className="tm-notice-tray"
      data-testid="notice-tray"
      px="md"
      py={any ? 'xs' : 0}
      style={{
        maxHeight: TRAY_MAX_HEIGHT,
        overflowY: 'auto',
        background: any ? 'var(--mantine-color-body)' : undefined,
      }}
    >
      <Notifications
        {...shared}
        withinPortal={false}
        position="top-center"
        containerWidth="100%"
        styles={{
          ...shared.styles,
          root: {
            position: 'relative',
            inset: 'auto',
            transform: 'none',
            width: '100%',
            maxWidth: 'none',
            zIndex: 'auto',
          },
        }}
      />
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
  return <Notifications {...shared} containerWidth="min(440px, 34vw)" />;
}
