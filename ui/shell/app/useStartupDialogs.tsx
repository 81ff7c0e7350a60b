// The start-up dialogs of the shell: welcome (first run), update offer and what's new.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isDesktopHost } from '../../host';
import { acceptWelcome } from '../analytics/acceptWelcome';
import { WelcomeDialog } from '../analytics/WelcomeDialog';
import { getAutoCheckForUpdates } from '../../core/settings/preferences';
import { hasEndpointOverride } from '../../core/outside/serviceEndpoints';
import { UpdateDialog } from '../updates/UpdateDialog';
import {
  checkForUpdates,
  getPlatformDownload,
  isUpdateServiceConfigured,
  shouldShowUpdate,
} from '../updates/updateService';
import type { UpdateInfo } from '../updates/updateTypes';
import { WhatsNewDialog } from '../updates/WhatsNewDialog';
import {
  fetchChangelog,
  getWhatsNewSeen,
  hasNewVersionSinceSeen,
  markWhatsNewSeen,
  type ChangelogEntry,
} from '../updates/whatsNew';

const WHATS_NEW_DELAY_MS = 6000;

// The automatic check runs inside the desktop program; the browser build runs it only
// when a test has pointed the update service at its own server.
const canAutoCheck = () => isDesktopHost() || hasEndpointOverride('downloadOrigin');

export function useStartupDialogs(
  splash: boolean,
  automation: boolean,
  termsAccepted: boolean | null,
) {
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [welcomeShown, setWelcomeShown] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [news, setNews] = useState<ChangelogEntry[]>([]);
  const [whatsNewSettled, setWhatsNewSettled] = useState(automation);
  const updateAsked = useRef(false);
  const newsAsked = useRef(false);

  // Welcome: 100 ms after the terms are known to be missing, once the splash is gone.
  useEffect(() => {
    if (splash || automation || termsAccepted !== false || welcomeShown) return;
    const t = setTimeout(() => {
      setWelcomeOpen(true);
      setWelcomeShown(true);
    }, 100);
    return () => clearTimeout(t);
  }, [splash, automation, termsAccepted, welcomeShown]);
  const termsDone = automation || termsAccepted === true || welcomeShown;

  useEffect(() => {
    if (splash || automation || updateAsked.current || !canAutoCheck()) return;
    updateAsked.current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void (async () => {
      try {
        // A build without an update service has nothing to ask at start.
        if (!isUpdateServiceConfigured() || !(await getAutoCheckForUpdates())) return;
        const info = await checkForUpdates(true);
        setUpdate(info);
        if (shouldShowUpdate(info) && (await getPlatformDownload(info))) {
          timer = setTimeout(() => setUpdateOpen(true), 1000);
        }
      } catch (error) {
        console.error('Auto-update check failed:', error);
      }
    })();
    return () => clearTimeout(timer);
  }, [splash, automation]);

  useEffect(() => {
    if (splash || automation || welcomeOpen || newsAsked.current) return;
    newsAsked.current = true;
    if (!hasNewVersionSinceSeen()) {
      void Promise.resolve().then(() => setWhatsNewSettled(true));
      return;
    }
    const t = setTimeout(() => {
      void fetchChangelog(getWhatsNewSeen()).then((list) => {
        if (list.length) setNews(list);
        else markWhatsNewSeen();
        setWhatsNewSettled(true);
      });
    }, WHATS_NEW_DELAY_MS);
    return () => clearTimeout(t);
  }, [splash, automation, welcomeOpen]);

  const onAccept = useCallback((choice: boolean) => {
    void acceptWelcome(choice).finally(() => setWelcomeOpen(false));
  }, []);
  const closeNews = useCallback(() => {
    markWhatsNewSeen();
    setNews([]);
  }, []);

  const whatsNewOpen = news.length > 0;
  const dialogs = (
    <>
      <WelcomeDialog opened={welcomeOpen} onAccept={onAccept} />
      <UpdateDialog opened={updateOpen} onClose={() => setUpdateOpen(false)} updateInfo={update} />
      <WhatsNewDialog opened={whatsNewOpen} onClose={closeNews} versions={news} />
    </>
  );
  return {
    dialogs,
    welcomeOpen,
    whatsNewOpen,
    anyOpen: welcomeOpen || updateOpen || whatsNewOpen,
    startupSettled: termsDone && whatsNewSettled,
    updateInfo: update,
  };
}
