// Runs one guided tour over driver.js: highlight, popover, progress, and the
// choreographed steps whose element appears only after a tour action.
import { driver, type Driver, type PopoverDOM } from 'driver.js';
import 'driver.js/dist/driver.css';
import './tourPassThrough.css';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { dispatchTourAction } from '../../core/help/tourSignals';
import { selectSteps } from './selectSteps';
import { followTarget } from './tourFollow';
import { trackTourScroll } from './tourScroll';
import { isChoreographed, missingNote, type Tour, type TourStep } from './tourTypes';

export type TourResult = 'complete' | 'skip' | 'dismiss';

export interface RunTourOptions {
  colorScheme: 'light' | 'dark';
  /** A device (not the demo one) is connected as the tour starts. */
  deviceConnected?: boolean;
  onSettled?: (result: TourResult, stepIndex: number) => void;
}

export interface TourHandle {
  destroy(): void;
}

const find = (target: string) => document.querySelector(`[data-tour="${target}"]`);
const reducedMotion = () =>
  typeof window.matchMedia === 'function' &&
  window.matchMedia('(prefers-reduced-motion: reduce)').matches;

let active: { handle: TourHandle } | null = null;

export const isTourActive = () => active !== null;

function isShown(el: Element | null): boolean {
  if (!el) return false;
  const box = el.getBoundingClientRect();
  return box.width > 0 && box.height > 0 && box.right > 0 && box.left < window.innerWidth;
}

// The element driver.js highlights when a step has none: the popover is centred.
const DUMMY_ID = 'driver-dummy-element';
export const NOTE_CLASS = 'tw-tour-note';

function addNote(popover: PopoverDOM, text: string): void {
  const note = document.createElement('p');
  note.className = NOTE_CLASS;
  note.textContent = text;
  Object.assign(note.style, { margin: '8px 0 0', fontSize: '13px', fontStyle: 'italic' });
  popover.footer.before(note);
}

const isPlaceholder = (el: Element | undefined) => !el || el.id === DUMMY_ID;

// Under a step shown without its control (the popover sits in the middle of the window): why,
// and how to bring it up. A step left out on purpose is simply not there.
function showNotes(popover: PopoverDOM, step: TourStep | undefined, anchor: Element | undefined) {
  popover.wrapper.querySelectorAll(`.${NOTE_CLASS}`).forEach((n) => n.remove());
  if (step && isPlaceholder(anchor)) addNote(popover, missingNote(step));
}

export function runTour(tour: Tour, options: RunTourOptions): TourHandle | undefined {
  active?.handle.destroy();
  const steps = selectSteps(tour, (t) => find(t) !== null);
  if (!steps.length) return undefined;

  const timers = new Set<ReturnType<typeof setTimeout>>();
  const later = (ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };
  const scrolling = trackTourScroll();
  let settled = false;
  let moving = false;
  // the step's highlight has finished drawing (until then the engine redraws it every frame)
  let highlighted = false;
  let current = 0;
  const total = steps.length;

  const settle = (result: TourResult) => {
    if (settled) return;
    settled = true;
    // the step on screen, whose highlight may still be running
    current = d.getActiveIndex() ?? current;
    options.onSettled?.(result, current);
  };
  const after = (s: TourStep | undefined) => s?.afterAction && dispatchTourAction(s.afterAction);

  const waitForTarget = (target: string) =>
    new Promise<boolean>((resolve) => {
      const start = Date.now();
      const check = () => {
        if (settled) return resolve(false);
        if (isShown(find(target))) return resolve(true);
        if (Date.now() - start >= 1500) return resolve(false);
        later(50, check);
      };
      check();
    });

  // Moves by `dir` from the current step, running the actions of the steps involved.
  async function move(dir: 1 | -1): Promise<void> {
    // The step on screen, even when its highlight has not finished yet: `current` follows
    // only finished highlights, and a quick click would otherwise leave from the step before
    // and skip the next step's action.
    current = d.getActiveIndex() ?? current;
    const from = steps[current];
    const to = current + dir;
    const needsCare = (i: number) => !!from.afterAction || (steps[i] && isChoreographed(steps[i]));
    if (!needsCare(to)) {
      if (to >= total) finish();
      else if (dir > 0) d.moveNext();
      else d.movePrevious();
      return;
    }
    if (moving) return;
    moving = true;
    try {
      after(from);
      if (settled || to < 0) return;
      if (to >= total) return finish(true);
      const next = steps[to];
      if (!isChoreographed(next)) return d.moveTo(to);
      if (next.beforeAction) dispatchTourAction(next.beforeAction);
      const shown = await waitForTarget(next.target);
      if (settled) return;
      // A demonstration that never showed: the step still comes, on its own with the reason.
      if (!shown)
        console.warn(
          `[tour:${tour.id}] choreographed target never showed, showing the step on its own: ${next.target}`,
        );
      d.moveTo(to);
      if (shown) later(reducedMotion() ? 50 : 400, () => !settled && d.refresh());
    } finally {
      moving = false;
    }
  }

  function finish(afterSent = false) {
    if (!afterSent) after(steps[total - 1]);
    settle('complete');
    close();
  }

  // driver.js reports its end only once some highlight has finished, so a tour clicked
  // through (or closed) faster than that must let go of its timers and its place itself:
  // otherwise no other tour could start until the page reloads.
  let ended = false;
  function end() {
    if (ended) return;
    ended = true;
    following.stop();
    timers.forEach(clearTimeout);
    timers.clear();
    document.removeEventListener('pointerdown', onPointerDown, true);
    window.removeEventListener('keydown', onKeyDown, true);
    scrolling.restore();
    if (!settled) after(steps[current]);
    settle('dismiss');
    if (active?.handle === handle) active = null;
  }
  function close() {
    // the step on screen, before the driver forgets it
    current = d.getActiveIndex() ?? current;
    d.destroy();
    end();
  }

  // The popover is placed beside the step's control once; the control still moves and grows
  // as its page fills in. Both follow it, so the popover never comes to lie over the control.
  // A control taken off the page (or hidden) for a moment leaves them where they were.
  const following = followTarget(() => {
    if (ended || !isShown(d.getActiveElement() ?? null)) return;
    d.updatePopover();
    if (highlighted) d.refresh();
  });

  const d: Driver = driver({
    showProgress: total > 1,
    progressText: '{{current}} of {{total}}',
    animate: !reducedMotion(),
    smoothScroll: false,
    allowClose: true,
    overlayColor: options.colorScheme === 'dark' ? '#0b0b0d' : '#111',
    overlayOpacity: 0.55,
    stagePadding: 6,
    stageRadius: 6,
    // The page stays usable under a tour: a click anywhere but the popover ends the tour and
    // goes on to what it was aimed at (the sidebar, the highlighted control itself).
    disableActiveInteraction: false,
    nextBtnText: 'Next',
    prevBtnText: 'Back',
    doneBtnText: 'Done',
    // Each step's control is looked up as the step comes, not when the tour starts: a page
    // still filling in (a device's list loading) draws some of them a moment later.
    steps: steps.map((s) => ({
      element: () => find(s.target) as Element,
      popover: {
        title: s.title,
        description: (options.deviceConnected && s.connectedBody) || s.body,
        side: s.side,
        align: s.align,
      },
    })),
    onPopoverRender: (popover, opts) => {
      const index = opts.state.activeIndex ?? -1;
      const anchor = opts.state.activeElement;
      showNotes(popover, steps[index], anchor);
      if (anchor && !isPlaceholder(anchor)) following.follow(anchor, popover.wrapper);
      else following.stop();
    },
    // Before the driver scrolls the step into view itself.
    onHighlightStarted: (el) => {
      highlighted = false;
      if (el && !isPlaceholder(el)) scrolling.remember(el);
    },
    onHighlighted: (el, _step, opts) => {
      current = opts.index ?? current;
      highlighted = true;
      if (el && !isPlaceholder(el)) scrolling.show(el, reducedMotion() ? 'auto' : 'smooth');
      void appAnalytics.track('tour_step_viewed', {
        tourId: tour.id,
        stepIndex: current,
        totalSteps: total,
      });
    },
    onNextClick: () => void move(1),
    onPrevClick: () => void move(-1),
    onDoneClick: () => finish(),
    onCloseClick: () => {
      settle('skip');
      close();
    },
    // Escape closes the tour as the close button does (the user said no to it); any other end
    // (the page left, a click elsewhere) is an interruption.
    onDestroyStarted: (_el, _step, opts) => {
      if (opts.reason === 'escape') settle('skip');
      close();
    },
    onDestroyed: () => end(),
  });

  // A press outside the popover ends the tour; the press itself goes on to its target.
  function onPointerDown(event: PointerEvent) {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest('.driver-popover')) return;
    close();
  }

  // The tour sits above the page: Escape closes it before anything under it hears the key (a
  // hover help's tip left open under the pointer would otherwise take the first Escape).
  function onKeyDown(event: KeyboardEvent) {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    event.stopPropagation();
    settle('skip');
    close();
  }

  const handle: TourHandle = { destroy: close };
  active = { handle };
  d.drive();
  // The engine marks the page as blocked (every element but its own refuses the pointer): the
  // page is left open to the pointer, and the shade lets presses through (tourPassThrough.css).
  document.body.classList.remove('driver-active');
  document.addEventListener('pointerdown', onPointerDown, true);
  window.addEventListener('keydown', onKeyDown, true);
  return handle;
}
