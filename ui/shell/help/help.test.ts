import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAnalyticsAdapter } from '../../core/diagnostics/analytics';
import { logEvent, resetEventLogForTests } from '../../core/diagnostics/eventLog';
import { markFirstSampleCreated, markMultisampleDeviceSeen } from '../../core/help/checklistMarks';
import { TOUR_ACTION_EVENT } from '../../core/help/tourSignals';
import {
  buildChecklistItems,
  countDone,
  loadChecklistState,
  countMultisampleCreated,
} from './checklist';
import { isTourActive, runTour } from './runTour';
import { selectSteps } from './selectSteps';
import { settleTour } from './settleTour';
import { availableTours, isTourBuilt, TOURS } from './tours';
import { tourGate, type TourGateInput } from './tourGate';
import { ABSENT_NOTE, type Tour } from './tourTypes';

describe('tours', () => {
  it('has the twelve tours in order with their step counts', () => {
    expect(TOURS.map((t) => [t.id, t.steps.length])).toEqual([
      ['welcome', 4],
      ['device-info', 4],
      ['sample-editor', 7],
      ['batch-processor', 4],
      ['auto-sampler', 4],
      ['file-manager', 5],
      ['sample-packs', 3],
      ['project-viewer', 4],
      ['project-library', 5],
      ['project-sets', 4],
      ['insights', 3],
      ['backup-restore', 4],
    ]);
    for (const t of TOURS) {
      for (const s of t.steps)
        expect(s.target.startsWith(t.id === 'welcome' ? 'welcome.' : t.id)).toBe(true);
    }
  });

  it('keeps a step whose control is missing, never leads with a choreographed step, and starts only with something to point at', () => {
    const editor = TOURS.find((t) => t.id === 'sample-editor')!;
    const warn = vi.fn();
    const present = new Set(['sample-editor.params', 'sample-editor.save']);
    const kept = selectSteps(editor, (t) => present.has(t), warn);
    // Nothing is dropped: the missing mode and output steps are shown on their own.
    expect(kept.map((s) => s.target)).toEqual(editor.steps.map((s) => s.target));
    expect(warn.mock.calls.map(([m]) => m)).toEqual([
      '[tour:sample-editor] target not found, showing the step on its own: sample-editor.mode',
      '[tour:sample-editor] target not found, showing the step on its own: sample-editor.output',
    ]);
    expect(selectSteps(editor, () => false, warn)).toEqual([]);
    expect(warn).toHaveBeenLastCalledWith('[tour:sample-editor] no visible targets, not starting');

    const led: Tour = { ...editor, steps: editor.steps.slice(1) };
    expect(selectSteps(led, () => true, warn)[0].target).toBe('sample-editor.params');
    expect(warn).toHaveBeenCalledWith(
      '[tour:sample-editor] choreographed step cannot be first, dropping: sample-editor.multisample',
    );
    expect(warn).toHaveBeenCalledWith(
      '[tour:sample-editor] choreographed step cannot lead the tour, dropping: sample-editor.kit',
    );
  });

  it('every step that points at a control shown only in some states says how to bring it up', () => {
    // Controls that exist only once the page holds something (a file, a pack, a set, a
    // project) or only with a device: each of their steps explains itself when they are absent.
    const conditional = [
      'welcome.guide',
      'welcome.guide-links',
      'batch-processor.upload',
      'batch-processor.parameters',
      'batch-processor.export',
      'file-manager.select',
      'file-manager.context-menu',
      'sample-packs.actions',
      'project-viewer.load',
      'project-viewer.pads',
      'project-viewer.save',
      'project-library.context-menu',
      'project-sets.add',
      'project-sets.load',
    ];
    const explained = TOURS.flatMap((t) => t.steps).filter((s) => s.needs);
    expect(explained.map((s) => s.target)).toEqual(conditional);
    for (const s of explained) expect(s.needs).toMatch(/[.]$/);
    // The two pages whose tours have nothing to show in an empty library say so.
    expect(TOURS.filter((t) => t.unavailable).map((t) => t.id)).toEqual([
      'project-viewer',
      'insights',
    ]);
  });
});

describe('which tours may run', () => {
  it('offers only the welcome tour and tours of pages a tool has registered', () => {
    const Page = () => null;
    const pages = { '/device-info': Page, '/file-manager': Page };
    expect(availableTours(pages).map((t) => t.id)).toEqual([
      'welcome',
      'device-info',
      'file-manager',
    ]);
    expect(
      isTourBuilt(
        TOURS.find((t) => t.id === 'sample-editor')!,
        pages,
      ),
    ).toBe(false);
  });

  const calm: TourGateInput = {
    asked: false,
    leftPage: false,
    modalOpen: false,
    otherTourActive: false,
    waitedMs: 0,
    ready: true,
  };
  it.each<[string, Partial<TourGateInput>, string]>([
    ['a ready page starts its tour', {}, 'start'],
    ['a page still loading waits', { ready: false, waitedMs: 1000 }, 'wait'],
    ['controls that never appear end the wait', { ready: false, waitedMs: 5001 }, 'drop'],
    ['a page offer never starts over an open dialog', { modalOpen: true }, 'drop'],
    ['a page offer never follows another tour', { otherTourActive: true }, 'drop'],
    ['an asked tour waits for the dialog to close', { asked: true, modalOpen: true }, 'wait'],
    ['an asked tour waits for the running one', { asked: true, otherTourActive: true }, 'wait'],
    ['leaving the page drops an offer', { leftPage: true }, 'drop'],
    ['an asked tour survives its own navigation', { asked: true, leftPage: true }, 'start'],
  ])('%s', (_, over, gate) => {
    expect(tourGate({ ...calm, ...over })).toBe(gate);
  });
});

describe('running a tour', () => {
  const sent: { event: string; properties: Record<string, unknown> }[] = [];
  beforeEach(() => {
    sent.length = 0;
    // a build with a video playlist: the guide shows its links
    vi.stubEnv('VITE_VIDEO_TUTORIALS_URL', 'https://videos.example/playlist');
    setAnalyticsAdapter({
      initialize: async () => undefined,
      isInitialized: () => true,
      hasConsent: () => true,
      capture: (event, properties) => void sent.push({ event, properties }),
      captureException: () => undefined,
    });
    document.body.innerHTML = [
      'welcome.connection',
      'welcome.nav',
      'welcome.guide',
      'welcome.guide-links',
    ]
      .map((t) => `<div data-tour="${t}" style="width:10px;height:10px">${t}</div>`)
      .join('');
    // happy-dom lays nothing out; give every element a visible box.
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({
      x: 0,
      y: 0,
      top: 0,
      left: 0,
      right: 10,
      bottom: 10,
      width: 10,
      height: 10,
      toJSON: () => ({}),
    });
  });
  afterEach(() => {
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
    setAnalyticsAdapter(null);
    document.body.innerHTML = '';
  });

  it('shows the welcome steps in order, sends the guide action and completes', async () => {
    const actions: string[] = [];
    const onAction = (e: Event) => actions.push((e as CustomEvent).detail.action);
    window.addEventListener(TOUR_ACTION_EVENT, onAction);
    const settled = vi.fn();
    const welcome = TOURS[0];
    // The tour's animations run on a fake clock, moved on as far as a reader would wait.
    vi.useFakeTimers({
      toFake: [
        'setTimeout',
        'clearTimeout',
        'requestAnimationFrame',
        'cancelAnimationFrame',
        'Date',
        'performance',
      ],
    });
    const titles: string[] = [];
    try {
      const handle = runTour(welcome, { colorScheme: 'dark', onSettled: settled });
      expect(handle).toBeDefined();
      const next = async () => {
        const button = document.querySelector<HTMLButtonElement>('.driver-popover-next-btn');
        expect(button).not.toBeNull();
        button!.click();
        await vi.advanceTimersByTimeAsync(100);
      };
      for (let i = 0; i < 4; i++) {
        // Let the highlight finish before moving on, as a reader would.
        await vi.advanceTimersByTimeAsync(500);
        titles.push(document.querySelector('.driver-popover-title')?.textContent ?? '');
        await next();
      }
    } finally {
      vi.useRealTimers();
    }
    window.removeEventListener(TOUR_ACTION_EVENT, onAction);
    expect(titles).toEqual(['Device Status', 'Your Tools', 'The Guide Panel', 'Docs And Videos']);
    expect(actions).toEqual(['app.open-guide']);
    expect(
      sent.filter((e) => e.event === 'tour_step_viewed').map((e) => e.properties.stepIndex),
    ).toEqual([0, 1, 2, 3]);
    expect(settled).toHaveBeenCalledWith('complete', 3);
  }, 15_000);

  it('a Next pressed while the next step is still being highlighted runs that step’s action', async () => {
    const actions: string[] = [];
    const onAction = (e: Event) => actions.push((e as CustomEvent).detail.action);
    window.addEventListener(TOUR_ACTION_EVENT, onAction);
    const title = () => document.querySelector('.driver-popover-title')?.textContent ?? '';
    const viewed = () =>
      sent.filter((e) => e.event === 'tour_step_viewed').map((e) => e.properties.stepIndex);
    const handle = runTour(TOURS[0], { colorScheme: 'light' });
    try {
      await vi.waitFor(() => expect(viewed()).toEqual([0]), { timeout: 2_000, interval: 10 });
      document.querySelector<HTMLButtonElement>('.driver-popover-next-btn')!.click();
      // The second step's popover shows halfway through its highlight; Next is pressed then.
      await vi.waitFor(() => expect(title()).toBe('Your Tools'), { timeout: 2_000, interval: 5 });
      expect(viewed()).toEqual([0]);
      document.querySelector<HTMLButtonElement>('.driver-popover-next-btn')!.click();
      // The third step opens the guide panel before it is shown.
      await vi.waitFor(() => expect(title()).toBe('The Guide Panel'), {
        timeout: 3_000,
        interval: 10,
      });
      expect(actions).toEqual(['app.open-guide']);
    } finally {
      window.removeEventListener(TOUR_ACTION_EVENT, onAction);
      handle?.destroy();
    }
  }, 15_000);

  it.each([
    [false, 'connect your device when you are ready'],
    [true, 'Yours is connected now'],
  ])(
    'opens the welcome tour on the device status fitting it (connected: %s)',
    async (connected, said) => {
      const handle = runTour(TOURS[0], { colorScheme: 'light', deviceConnected: connected });
      try {
        const text = () => document.querySelector('.driver-popover-description')?.textContent ?? '';
        await vi.waitFor(() => expect(text()).toContain(said), { timeout: 2_000, interval: 10 });
        expect(text().includes('when you are ready')).toBe(!connected);
      } finally {
        handle?.destroy();
      }
    },
  );

  it('a tour clicked through before any highlight finishes ends, and the next one may start', async () => {
    const settled = vi.fn();
    runTour(TOURS[0], { colorScheme: 'light', onSettled: settled });
    const titles: string[] = [];
    while (!settled.mock.calls.length) {
      const title = document.querySelector('.driver-popover-title')?.textContent ?? '';
      if (title && title !== titles.at(-1)) {
        titles.push(title);
        document.querySelector<HTMLButtonElement>('.driver-popover-next-btn')!.click();
      }
      await new Promise((r) => setTimeout(r, 5));
    }
    expect(titles).toHaveLength(4);
    expect(settled).toHaveBeenCalledWith('complete', 3);
    expect(isTourActive()).toBe(false);
    expect(document.querySelector('.driver-popover')).toBeNull();
  }, 15_000);

  const popover = () => ({
    title: document.querySelector('.driver-popover-title')?.textContent ?? '',
    note: document.querySelector('.driver-popover .tw-tour-note')?.textContent ?? null,
    progress: document.querySelector('.driver-popover-progress-text')?.textContent ?? '',
    // a popover with nothing to point at sits in the middle of the window, without an arrow
    centred: !!document.querySelector('.driver-popover-arrow-none'),
  });
  /** Steps through a running tour, reading each popover once it has settled. */
  async function walk(settledFn: ReturnType<typeof vi.fn>, onStep?: () => void) {
    const seen: ReturnType<typeof popover>[] = [];
    while (!settledFn.mock.calls.length) {
      await vi.waitFor(
        () => {
          const now = popover();
          expect(now.title && now.title !== seen.at(-1)?.title).toBeTruthy();
        },
        { timeout: 3_000, interval: 20 },
      );
      seen.push(popover());
      onStep?.();
      document.querySelector<HTMLButtonElement>('.driver-popover-next-btn')!.click();
      await new Promise((r) => setTimeout(r, 50));
    }
    return seen;
  }

  /** A plain step pointing at `target`, with its `needs` text when it has one. */
  const plain = (target: string, title: string, needs?: string) => ({
    target,
    title,
    body: `About ${title}.`,
    side: 'bottom' as const,
    align: 'start' as const,
    needs,
  });

  it('shows a step whose control is missing on its own, with why and how to bring it up', async () => {
    const tour: Tour = {
      id: 'batch-processor',
      label: 'Batch tour',
      description: '',
      steps: [
        plain('welcome.connection', 'Mode'),
        plain('batch-processor.export', 'Export', 'Add a file first.'),
        plain('batch-processor.drift', 'Renamed'),
        plain('welcome.nav', 'Nav'),
      ],
    };
    const settled = vi.fn();
    runTour(tour, { colorScheme: 'dark', onSettled: settled });
    const seen = await walk(settled);
    expect(seen.map(({ title, note, centred }) => [title, note, centred])).toEqual([
      ['Mode', null, false],
      ['Export', 'Add a file first.', true],
      ['Renamed', ABSENT_NOTE, true],
      ['Nav', null, false],
    ]);
    expect(seen.map((p) => p.progress)).toEqual(['1 of 4', '2 of 4', '3 of 4', '4 of 4']);
    expect(settled).toHaveBeenCalledWith('complete', 3);
  }, 15_000);

  it('points at a control that appeared after the tour began, once its step comes', async () => {
    // a page still filling in when its first-visit tour starts: the control comes a moment later
    const tour: Tour = {
      id: 'file-manager',
      label: 'File tour',
      description: '',
      steps: [
        plain('welcome.connection', 'Slots'),
        plain('file-manager.select', 'Bulk Actions', 'Connect a device first.'),
        plain('welcome.nav', 'Nav'),
      ],
    };
    const settled = vi.fn();
    runTour(tour, { colorScheme: 'light', onSettled: settled });
    let added = false;
    const seen = await walk(settled, () => {
      if (added) return;
      added = true;
      document.body.insertAdjacentHTML(
        'beforeend',
        '<button data-tour="file-manager.select">Select</button>',
      );
    });
    expect(seen.map(({ title, note, centred }) => [title, note, centred])).toEqual([
      ['Slots', null, false],
      ['Bulk Actions', null, false],
      ['Nav', null, false],
    ]);
  }, 15_000);

  it('a demonstrated step whose control never appears is still shown, saying why', async () => {
    document.querySelector('[data-tour="welcome.guide-links"]')!.remove();
    const settled = vi.fn();
    runTour(TOURS[0], { colorScheme: 'light', onSettled: settled });
    const seen = await walk(settled);
    expect(seen.map((p) => p.title)).toEqual([
      'Device Status',
      'Your Tools',
      'The Guide Panel',
      'Docs And Videos',
    ]);
    expect(seen.map((p) => p.note)).toEqual([null, null, null, TOURS[0].steps[3].needs]);
    expect(settled).toHaveBeenCalledWith('complete', 3);
  }, 15_000);

  it('a build without documentation or video links leaves that step out quietly', async () => {
    vi.stubEnv('VITE_VIDEO_TUTORIALS_URL', '');
    document.querySelector('[data-tour="welcome.guide-links"]')!.remove();
    const settled = vi.fn();
    runTour(TOURS[0], { colorScheme: 'dark', onSettled: settled });
    const shown: string[] = [];
    const seen = await walk(settled, () =>
      shown.push(document.querySelector('.driver-popover')?.textContent ?? ''),
    );
    expect(seen.map((p) => [p.title, p.progress])).toEqual([
      ['Device Status', '1 of 3'],
      ['Your Tools', '2 of 3'],
      ['The Guide Panel', '3 of 3'],
    ]);
    // No step tells the user about the build: the step is just not there.
    expect(shown).toHaveLength(3);
    for (const text of shown) expect(text).not.toMatch(/Docs And Videos|Left out|this build/);
    expect(settled).toHaveBeenCalledWith('complete', 2);
  }, 15_000);

  it.each([
    ['closed', 'skip'],
    ['escaped', 'skip'],
  ] as const)('a tour %s during its first highlight ends as %s', (how, result) => {
    const onSettled = vi.fn();
    runTour(TOURS[0], { colorScheme: 'dark', onSettled });
    expect(isTourActive()).toBe(true);
    if (how === 'closed')
      document.querySelector<HTMLButtonElement>('.driver-popover-close-btn')!.click();
    else window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Escape' }));
    expect(onSettled).toHaveBeenCalledWith(result, 0);
    expect(isTourActive()).toBe(false);
    expect(document.querySelector('.driver-popover')).toBeNull();
  });

  it('Escape closes the tour before the page under it hears the key', () => {
    const onSettled = vi.fn();
    const heard = vi.fn();
    document.addEventListener('keydown', heard, true);
    runTour(TOURS[0], { colorScheme: 'dark', onSettled });
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    document.removeEventListener('keydown', heard, true);
    expect(onSettled).toHaveBeenCalledWith('skip', 0);
    expect(isTourActive()).toBe(false);
    expect(heard).not.toHaveBeenCalled();
  });

  it('a press outside the popover ends the tour as interrupted and reaches what it aimed at', () => {
    const onSettled = vi.fn();
    const pressed = vi.fn();
    const elsewhere = document.querySelector<HTMLElement>('[data-tour="welcome.guide"]')!;
    elsewhere.addEventListener('click', pressed);
    runTour(TOURS[0], { colorScheme: 'dark', onSettled });
    // the page is not marked blocked for the pointer while the tour runs
    expect(document.body.classList.contains('driver-active')).toBe(false);
    // a press inside the popover keeps it
    document
      .querySelector('.driver-popover')!
      .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(isTourActive()).toBe(true);
    elsewhere.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    elsewhere.click();
    expect(onSettled).toHaveBeenCalledWith('dismiss', 0);
    expect(isTourActive()).toBe(false);
    expect(pressed).toHaveBeenCalledTimes(1);
  });
});

describe('checklist progress', () => {
  beforeEach(async () => {
    localStorage.clear();
    await resetEventLogForTests();
  });

  it('starts at one of six and counts each first step', async () => {
    let items = buildChecklistItems(await loadChecklistState());
    expect(items.map((i) => i.id)).toEqual([
      'install',
      'tour',
      'edit_sample',
      'batch_samples',
      'send_to_device',
      'insights',
    ]);
    expect(countDone(items)).toBe(1);

    localStorage.setItem('tw_checklist_sample_imported', 'yes');
    localStorage.setItem('insights-seen', '1');
    localStorage.setItem('tw_checklist_batch_processed', 'true');
    items = buildChecklistItems(await loadChecklistState());
    expect(countDone(items)).toBe(4);
  });

  it('swaps in the multisample item once a multisample device was seen, even with none made', async () => {
    expect(buildChecklistItems(await loadChecklistState())[3].id).toBe('batch_samples');
    markMultisampleDeviceSeen();
    expect(buildChecklistItems(await loadChecklistState())[3]).toEqual({
      id: 'build_multisample',
      done: false,
    });
    countMultisampleCreated();
    const items = buildChecklistItems(await loadChecklistState());
    expect(items[3]).toEqual({ id: 'build_multisample', done: true });
    expect(items[2].done).toBe(true);
  });

  it('keeps an exported batch as its done step when a single sample was saved or an EP-40 seen', async () => {
    localStorage.setItem('tw_checklist_batch_processed', 'true');
    markFirstSampleCreated();
    markMultisampleDeviceSeen();
    expect(buildChecklistItems(await loadChecklistState())[3]).toEqual({
      id: 'batch_samples',
      done: true,
    });
    // a multisample actually made takes the place, done
    countMultisampleCreated();
    expect(buildChecklistItems(await loadChecklistState())[3]).toEqual({
      id: 'build_multisample',
      done: true,
    });
  });

  it.each([
    ['closed with Escape at its first step, twice', ['dismiss', 0], ['dismiss', 0], false],
    ['closed with its close button at its first step', ['skip', 0], null, false],
    ['walked to its end', ['complete', 3], null, true],
    ['closed past its first step', ['dismiss', 2], null, true],
  ] as const)('ticks "Take the tour" for a welcome tour %s: %s', async (_, first, second, done) => {
    await settleTour('welcome', 4, first[0], first[1]);
    if (second) await settleTour('welcome', 4, second[0], second[1]);
    const tour = buildChecklistItems(await loadChecklistState()).find((i) => i.id === 'tour');
    expect(tour?.done).toBe(done);
  });

  it('an earlier upload known only to the event log marks sending done and writes the flag', async () => {
    await logEvent('sample_uploaded', {});
    const items = buildChecklistItems(await loadChecklistState());
    expect(items.find((i) => i.id === 'send_to_device')?.done).toBe(true);
    expect(localStorage.getItem('tw_checklist_sent_to_device')).toBe('true');
  });
});

describe('how a tour ends', () => {
  const sent: string[] = [];
  beforeEach(() => {
    localStorage.clear();
    sent.length = 0;
    setAnalyticsAdapter({
      initialize: async () => undefined,
      isInitialized: () => true,
      hasConsent: () => true,
      capture: (event) => void sent.push(event),
      captureException: () => undefined,
    });
  });
  afterEach(() => setAnalyticsAdapter(null));

  it('a first dismissal offers the tour again, the second marks it seen', async () => {
    expect(await settleTour('file-manager', 5, 'dismiss', 2)).toBe(true);
    expect(localStorage.getItem('tour_seen:file-manager')).toBeNull();
    expect(localStorage.getItem('tour_dismissed_once:file-manager')).toBe('true');
    expect(await settleTour('file-manager', 5, 'dismiss', 0)).toBe(false);
    expect(localStorage.getItem('tour_seen:file-manager')).toBe('true');
    expect(sent).toEqual(['tour_skipped', 'tour_skipped']);
  });

  it.each([
    ['complete', 'tour_completed'],
    ['skip', 'tour_skipped'],
  ] as const)('%s marks the tour seen at once', async (result, event) => {
    expect(await settleTour('insights', 3, result, 1)).toBe(false);
    expect(localStorage.getItem('tour_seen:insights')).toBe('true');
    expect(sent).toEqual([event]);
  });
});
