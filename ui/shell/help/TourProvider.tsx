// Starts tours on request and offers each page's tour once, the first time the page is
// opened; the welcome tour is offered when the shell says it may be.
import { useComputedColorScheme } from '@mantine/core';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  type ReactNode,
} from 'react';
import { useLocation, useNavigate } from 'react-router';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { isAutomationMode } from '../app/automation';
import { shellIntegrations } from '../../core/registry';
import { hasSeenTour, resetTourFlags } from '../../core/settings/preferences';
import { useLatest } from '../../core/state/useLatest';
import { isTourActive, runTour, type TourHandle, type TourResult } from './runTour';
import { settleTour } from './settleTour';
import { isModalOpen, tourGate } from './tourGate';
import { getTourById, getTourForRoute } from './tours';
import type { Tour } from './tourTypes';
import { notify } from '../settings/notify';

interface ToursApi {
  startTour(id: string, options?: { replay?: boolean }): void;
  resetTours(): Promise<void>;
}

const ToursContext = createContext<ToursApi | null>(null);

export function useTours(): ToursApi {
  const api = useContext(ToursContext);
  if (!api) throw new Error('useTours must be used within a TourProvider');
  return api;
}

const ATTEMPT_MS = 200;
// Attempts in a row that must see the page's empty state before a tour gives up on it, so a
// page between loading and showing its content is not taken for empty.
const UNAVAILABLE_ATTEMPTS = 3;

function tellWhyNot(tour: Tour, reason?: string): void {
  if (reason) notify('blue', `${tour.label} has nothing to show yet`, reason);
  else
    notify(
      'orange',
      `${tour.label} could not start`,
      'Its controls did not appear on this page. Wait until the page has finished loading, then start the tour again.',
    );
}

export function TourProvider({
  welcomeEligible,
  children,
}: {
  welcomeEligible: boolean;
  children: ReactNode;
}) {
  const navigate = useNavigate();
  const location = useLocation();
  const scheme = useComputedColorScheme('dark');
  const device = shellIntegrations.useConnectedDevice?.() ?? null;
  const live = useLatest({ path: location.pathname, scheme, device });
  const offered = useRef(new Set<string>());
  const pending = useRef(new Set<ReturnType<typeof setTimeout>>());
  const running = useRef<TourHandle | undefined>(undefined);

  const startTour = useCallback(
    (id: string, { replay = false }: { replay?: boolean } = {}) => {
      const tour = getTourById(id);
      if (!tour) return;
      if (tour.route && live.current.path !== tour.route) void navigate(tour.route);

      const setDemo = shellIntegrations.setDemoDevice;
      // Only a tool's tour may need a device to point at; the welcome tour never does.
      const usedDemo = !!tour.route && !live.current.device && !!setDemo;
      if (usedDemo) setDemo?.(true);
      const restoreDemo = () => {
        const d = live.current.device;
        if (usedDemo && (!d || d.isDemo)) setDemo?.(false);
      };
      // A tour the user asked for never ends without a word: say why it could not start.
      const giveUp = (reason?: string) => {
        restoreDemo();
        if (!replay) offered.current.delete(id);
        else tellWhyNot(tour, reason);
      };

      // The welcome tour and tours the user starts wait their turn; page offers do not.
      const asked = replay || !tour.route;
      let waitingSince: number | null = null;
      let unavailableSeen = 0;
      const attempt = () => {
        const modalOpen = isModalOpen();
        const otherTourActive = isTourActive();
        const first = document.querySelector(`[data-tour="${tour.steps[0].target}"]`);
        // The page settled in a state with nothing to show (an empty library): no use waiting.
        unavailableSeen = !first && tour.unavailable?.when() ? unavailableSeen + 1 : 0;
        if (unavailableSeen >= UNAVAILABLE_ATTEMPTS) return giveUp(tour.unavailable?.reason);
        if (modalOpen || otherTourActive) waitingSince = null;
        else waitingSince ??= Date.now();
        const gate = tourGate({
          asked,
          leftPage: !!tour.route && live.current.path !== tour.route,
          modalOpen,
          otherTourActive,
          waitedMs: waitingSince === null ? 0 : Date.now() - waitingSince,
          ready: (tour.isReady?.() ?? true) && !!first,
        });
        if (gate === 'drop') return giveUp();
        if (gate === 'start') {
          void appAnalytics.track('tour_started', { tourId: id, totalSteps: tour.steps.length });
          const device = live.current.device;
          running.current = runTour(tour, {
            colorScheme: live.current.scheme,
            deviceConnected: !!device && !device.isDemo,
            onSettled: (result, stepIndex) => void settle(result, stepIndex),
          });
          if (!running.current) giveUp();
          return;
        }
        const t = setTimeout(() => {
          pending.current.delete(t);
          attempt();
        }, ATTEMPT_MS);
        pending.current.add(t);
      };

      async function settle(result: TourResult, stepIndex: number) {
        restoreDemo();
        if (await settleTour(id, tour!.steps.length, result, stepIndex)) offered.current.delete(id);
      }

      attempt();
    },
    [navigate, live],
  );

  const offer = useCallback(
    (id: string) => {
      if (offered.current.has(id)) return;
      offered.current.add(id);
      void hasSeenTour(id)
        .catch(() => false)
        .then((seen) => {
          if (seen) return;
          const tour = getTourById(id);
          if (tour?.route && live.current.path !== tour.route) offered.current.delete(id);
          else startTour(id);
        });
    },
    [startTour, live],
  );

  // A page driven by a test harness gets no tour it did not ask for.
  const automation = useMemo(() => isAutomationMode(), []);
  useEffect(() => {
    const tour = getTourForRoute(location.pathname);
    if (tour && !automation) offer(tour.id);
  }, [location.pathname, offer, automation]);

  useEffect(() => {
    if (welcomeEligible) offer('welcome');
  }, [welcomeEligible, offer]);

  useEffect(() => {
    const timers = pending.current;
    return () => {
      timers.forEach(clearTimeout);
      timers.clear();
      running.current?.destroy();
    };
  }, []);

  const api = useMemo<ToursApi>(
    () => ({
      startTour,
      resetTours: async () => {
        await resetTourFlags();
        offered.current.clear();
      },
    }),
    [startTour],
  );
  return <ToursContext.Provider value={api}>{children}</ToursContext.Provider>;
}
