import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { isFeatureHidden, isBetaTester, setBetaTester } from '../../core/settings/featureFlags';
import { getBetaTesterMode } from '../../core/settings/preferences';
import { useCookieState } from '../../core/settings/cookies';
import { detectHostOs } from '../../core/settings/platform';
import { deleteSession } from '../../core/sessions/sessionStore';
import type { SessionFinding } from '../../core/sessions/sessionRecord';
import { useAccessibilitySettings } from '../../core/theme/AppThemeProvider';
import {
  registerBlockingModal,
  unregisterBlockingModal,
  useTourAction,
} from '../../core/help/tourSignals';
import { AppLayout, useColorSchemeToggle } from './AppLayout';
import { AppRoutes } from './AppRoutes';
import { isAutomationMode, sidebarWidthFor } from './automation';
import { hotkeyAction } from './hotkeys';
import { shellIntegrations } from '../../core/registry';
import { KeyboardShortcutsDialog } from './KeyboardShortcutsDialog';
import { RecoverSessionDialog } from './RecoverSessionDialog';
import { discardSessions, findRecoverableSessions, recoverSessions } from './recovery';
import { tellRecoveryOutcome } from './recoveryNotices';
import { useRouteVisibility } from './routeVisibility';
import { SplashScreen } from './SplashScreen';
import { runAnalyticsStep, useStartupDuties } from './useStartup';
import { usePageViews } from './usePageViews';
import { useStartupDialogs } from './useStartupDialogs';
import { useSharingLinks } from './useSharingLinks';
import { useRedactedDeviceSerial } from '../analytics/useRedactedDeviceSerial';
import { TourProvider } from '../help/TourProvider';
import { HelpTip } from '../help/HelpTip';
import { useLatest } from '../../core/state/useLatest';

const GUIDE_KEY = 'help-sidebar-opened';
const SPLASH_MIN_MS = 1700;

function readGuideOpen(): boolean {
  try {
    return localStorage.getItem(GUIDE_KEY) !== 'false';
  } catch {
    return true;
  }
}

export function App() {
  const automation = useMemo(() => isAutomationMode(), []);
  const navigate = useNavigate();
  const [betaTester, setBetaState] = useState(isBetaTester);
  const [splash, setSplash] = useState(!automation);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const openShortcuts = useCallback(() => {
    setShortcutsOpen(true);
    void appAnalytics.trackKeyboardShortcutsOpened();
  }, []);
  const [recovery, setRecovery] = useState<readonly SessionFinding[] | null>(null);
  const [navCookie, setNavCookie] = useCookieState('desktop-nav-opened', 'true');
  const [guideOpen, setGuideOpen] = useState(readGuideOpen);
  const [mobileNavOpen, setMobileNavOpen] = useState(false);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const a11y = useAccessibilitySettings();
  const visibility = useRouteVisibility(betaTester);
  const scheme = useColorSchemeToggle();
  const recoveryAsked = useRef(false);

  const applyBeta = useCallback((on: boolean) => {
    setBetaTester(on);
    setBetaState(on);
  }, []);

  useStartupDuties(applyBeta);
  useSharingLinks(applyBeta);
  useRedactedDeviceSerial();
  usePageViews(!splash);

  // Splash: closed 100 ms after the minimum time, or earlier when it completes on its own.
  useEffect(() => {
    if (!splash) return;
    const t = setTimeout(() => setSplash(false), SPLASH_MIN_MS + 100);
    return () => clearTimeout(t);
  }, [splash]);
  const closeSplash = useCallback(() => setSplash(false), []);

  // Analytics and first-run step: at mount and again when the splash closes.
  const [termsAccepted, setTermsAccepted] = useState<boolean | null>(null);
  useEffect(() => {
    void runAnalyticsStep().then((accepted) => {
      if (accepted !== null) setTermsAccepted(accepted);
    });
  }, [splash]);
  const startup = useStartupDialogs(splash, automation, termsAccepted);

  // Session recovery: once, after the splash, never under automation.
  useEffect(() => {
    if (splash || startup.welcomeOpen || recoveryAsked.current) return;
    if (navigator.webdriver === true || automation) return;
    recoveryAsked.current = true;
    void findRecoverableSessions(shellIntegrations.recoverableTools, isFeatureHidden).then(
      (found) => found.length > 0 && setRecovery(found),
    );
  }, [splash, automation, startup.welcomeOpen]);

  // Beta-tester mode switched in the About panel.
  useEffect(() => {
    const onChange = () => {
      getBetaTesterMode()
        .then(applyBeta)
        .catch(() => undefined);
    };
    window.addEventListener('beta-tester-mode-changed', onChange);
    return () => window.removeEventListener('beta-tester-mode-changed', onChange);
  }, [applyBeta]);

  const dialogsOpen =
    shortcutsOpen || recovery !== null || startup.anyOpen || !startup.startupSettled;
  const welcomeEligible =
    startup.startupSettled &&
    !splash &&
    !startup.welcomeOpen &&
    recovery === null &&
    !startup.whatsNewOpen &&
    !automation;
  useEffect(() => {
    if (dialogsOpen) registerBlockingModal('app-modal');
    else unregisterBlockingModal('app-modal');
  }, [dialogsOpen]);

  const toggleGuide = useCallback(() => {
    setGuideOpen((open) => {
      const next = !open;
      try {
        localStorage.setItem(GUIDE_KEY, String(next));
      } catch {
        // Layout choices are best effort.
      }
      void appAnalytics.trackHelpPanelToggled({ visible: next });
      return next;
    });
  }, []);
  useTourAction('app.open-guide', () => setGuideOpen(true));

  // Global hotkeys.
  const hotkeyContext = useLatest({ betaTester, visibility, scheme });
  useEffect(() => {
    const isMac = detectHostOs() === 'macos';
    const onKey = (e: KeyboardEvent) => {
      const c = hotkeyContext.current;
      const action = hotkeyAction(e, {
        isMac,
        betaTester: c.betaTester,
        isHidden: c.visibility.isHidden,
        isDisabled: c.visibility.isDisabled,
      });
      if (!action) return;
      e.preventDefault();
      if (action.kind === 'toggle-scheme') c.scheme.toggle();
      else if (action.kind === 'shortcuts') openShortcuts();
      else void navigate(action.path);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [navigate, hotkeyContext, openShortcuts]);

  const recoveryActions = {
    tools: shellIntegrations.recoverableTools,
    navigate: (path: string) => navigate(path),
    deleteSession,
  };
  const onRecover = (chosen: ReadonlySet<string>) => {
    if (!recovery) return;
    setRecovery(null);
    void recoverSessions(recovery, chosen, recoveryActions).then((outcome) =>
      tellRecoveryOutcome(outcome, shellIntegrations.recoverableTools),
    );
  };
  const onDiscard = () => {
    if (recovery) void discardSessions(recovery, deleteSession);
    setRecovery(null);
  };

  return (
    <TourProvider welcomeEligible={welcomeEligible}>
      {!splash && (
        <AppLayout
          navExpanded={navCookie === 'true'}
          onToggleNav={() => setNavCookie(navCookie === 'true' ? 'false' : 'true')}
          mobileNavOpen={mobileNavOpen}
          onToggleMobileNav={(open) => setMobileNavOpen((o) => open ?? !o)}
          guideOpen={guideOpen}
          onToggleGuide={toggleGuide}
          onShowShortcuts={openShortcuts}
          betaTester={betaTester}
          sidebarWidth={sidebarWidthFor(a11y.fontScale)}
          visibility={visibility}
          scroller={scroller}
          setScroller={setScroller}
        >
          <AppRoutes redirects={visibility.redirects} />
        </AppLayout>
      )}
      <SplashScreen opened={splash} onComplete={closeSplash} />
      <KeyboardShortcutsDialog opened={shortcutsOpen} onClose={() => setShortcutsOpen(false)} />
      {recovery && (
        <RecoverSessionDialog
          findings={recovery}
          tools={shellIntegrations.recoverableTools}
          onRecover={onRecover}
          onDiscard={onDiscard}
        />
      )}
      {startup.dialogs}
      <HelpTip />
    </TourProvider>
  );
}
