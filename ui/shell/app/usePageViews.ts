import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { pageName } from './automation';

// Page views and the time spent on each page (sent when at least 3 s, rounded).
export function usePageViews(active: boolean): void {
  const { pathname } = useLocation();
  const current = useRef<{ view: string; since: number } | null>(null);

  useEffect(() => {
    if (!active) return;
    const sendTime = () => {
      const prev = current.current;
      if (!prev) return;
      const durationSeconds = Math.round((Date.now() - prev.since) / 1000);
      if (durationSeconds >= 3)
        void appAnalytics.trackViewTime({ view: prev.view, durationSeconds });
    };
    sendTime();
    const page = pageName(pathname);
    current.current = { view: page, since: Date.now() };
    sessionLog('info', `Navigate: ${page}`);
    void appAnalytics.trackPageViewed(page);
    window.addEventListener('beforeunload', sendTime);
    return () => window.removeEventListener('beforeunload', sendTime);
  }, [pathname, active]);
}
