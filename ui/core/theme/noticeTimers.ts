// The notices' own clocks: each that closes by itself closes after its time (four seconds unless
// it names one), counted again from the start once the pointer and the keyboard leave the tray;
// each is told once that it opened.
import { notifications as notices, type NotificationData } from '@mantine/notifications';
import { useEffect, useRef } from 'react';

/** How long a notice stays unless it says otherwise (the toolkit's own default). */
export const NOTICE_AUTO_CLOSE_MS = 4000;

/** The time after which a notice closes itself, or null for one that stays until closed. */
export function autoCloseOf(data: Pick<NotificationData, 'autoClose'>): number | null {
  if (typeof data.autoClose === 'number') return data.autoClose;
  return data.autoClose === false ? null : NOTICE_AUTO_CLOSE_MS;
}

/** Runs the clocks of `all`; while `paused` (the user is reading or acting) none runs. */
export function useNoticeTimers(all: readonly NotificationData[], paused: boolean): void {
  const timers = useRef(new Map<string, { ms: number; timer: ReturnType<typeof setTimeout> }>());
  const opened = useRef(new Set<string>());
  useEffect(() => {
    const live = new Map(all.map((n) => [n.id!, n]));
    for (const [id, { ms, timer }] of timers.current) {
      const now = live.get(id);
      if (paused || !now || autoCloseOf(now) !== ms) {
        clearTimeout(timer);
        timers.current.delete(id);
      }
    }
    for (const id of opened.current) if (!live.has(id)) opened.current.delete(id);
    for (const data of all) {
      const id = data.id!;
      if (!opened.current.has(id)) {
        opened.current.add(id);
        data.onOpen?.(data);
      }
      const ms = autoCloseOf(data);
      if (paused || ms === null || timers.current.has(id)) continue;
      const timer = setTimeout(() => {
        timers.current.delete(id);
        notices.hide(id);
      }, ms);
      timers.current.set(id, { ms, timer });
    }
  }, [all, paused]);
  useEffect(() => {
    const running = timers.current;
    return () => {
      for (const { timer } of running.values()) clearTimeout(timer);
      running.clear();
    };
  }, []);
}
