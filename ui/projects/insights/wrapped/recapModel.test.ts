import '../testing/londonClock';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decoded, summary } from '../testing/modelFixtures';
import { bannerYear, markWrappedDismissed, visibleBannerYear } from './bannerSeason';
import { buildRecap, RECAP_CARD_NAMES } from './recapModel';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('recap banner season', () => {
  beforeEach(() => vi.useFakeTimers());

  it.each([
    ['2027-01-05T12:00:00', 2026],
    ['2027-01-10T23:59:00', 2026],
    ['2027-01-11T00:00:00', null],
    ['2026-11-19T23:59:00', null],
    ['2026-11-20T00:00:00', 2026],
    ['2026-12-31T23:59:00', 2026],
    ['2026-07-01T12:00:00', null],
  ])('on %s (local) it is about %s', (local, year) => {
    vi.setSystemTime(new Date(local));
    expect(bannerYear(new Date())).toBe(year);
  });

  it('hides for the dismissed year only', () => {
    vi.setSystemTime(new Date('2027-01-05T12:00:00'));
    expect(visibleBannerYear(new Date())).toBe(2026);
    markWrappedDismissed(2026);
    expect(localStorage.getItem('wrapped-auto-trigger-2026')).toBe('dismissed');
    expect(visibleBannerYear(new Date())).toBeNull();
    expect(visibleBannerYear(new Date('2027-11-25T12:00:00'))).toBe(2027);
  });
});

describe('recap cards', () => {
  const now = new Date('2026-12-01T12:00:00').getTime();
  const onDay = (i: number) => new Date(2026, 0, 1 + i, 20).getTime();

  it('falls back to the lifetime with "so far" captions below thirty active days', () => {
    const projects = [0, 1, 2].map((i) =>
      summary(`p${i}`, [1], { createdAt: onDay(i), modifiedAt: onDay(i) }),
    );
    const recap = buildRecap(
      {
        metadata: projects,
        fullProjects: projects.map((p) => ({ ...p, samples: [{ soundId: 1 }, { soundId: 2 }] })),
        decodedProjects: projects.map((p) =>
          decoded(p.id, { pads: { a: [1] }, effectType: 5, noteTicks: [0, 12] }, p.modifiedAt),
        ),
        events: [],
      },
      now,
    );
    expect(recap.lifetime).toBe(true);
    expect(recap.sampleCount).toBe(6);
    expect(recap.captions).toMatchObject({
      Cover: 'Your Year in Beats, lifetime. Made with Tamblewick.',
      Count:
        'You made 3 projects across 3 active days across your time on Tamblewick. Made with Tamblewick.',
      'Sound DNA':
        "1 samples define 100% of your work. That's your Sound DNA. Made with Tamblewick.",
      'Top FX': 'Your most-reached effect so far: Filter. Made with Tamblewick.',
      'Tightest Beat': 'Your tightest beat so far was 50% locked. Made with Tamblewick.',
      Personality:
        'Your Producer Personality is still forming. Make a few more projects to firm it up. Made with Tamblewick.',
      // Only group A is ever used, so no pair shares a project.
      'Dead Zones': '6 pairs of groups you never blend. Made with Tamblewick.',
      'Year over Year': '2026 vs 2025: 3 projects this year vs 0 last year. Made with Tamblewick.',
    });
    for (const name of RECAP_CARD_NAMES)
      if (name !== 'Personality') expect(recap.captions[name]).toMatch(/ Made with Tamblewick\.$/);
  });

  it('covers the calendar year from thirty active days, with a firm personality caption', () => {
    const projects = Array.from({ length: 30 }, (_, i) =>
      summary(`p${i}`, [], { createdAt: onDay(i), modifiedAt: onDay(i) }),
    );
    const old = summary('old', [], {
      createdAt: new Date(2024, 5, 1).getTime(),
      modifiedAt: new Date(2024, 5, 1).getTime(),
    });
    const recap = buildRecap(
      {
        metadata: [...projects, old],
        fullProjects: [],
        decodedProjects: projects.map((p) =>
          decoded(p.id, { pads: { a: [1], b: [2], c: [3], d: [4] } }, p.modifiedAt),
        ),
        events: [],
      },
      now,
    );
    expect(recap.window).toMatchObject({ window: 'calendar-year', year: 2026 });
    expect(recap.captions.Cover).toBe('Your Year in Beats, 2026. Made with Tamblewick.');
    expect(recap.captions.Count).toBe(
      'You made 30 projects across 30 active days in 2026. Made with Tamblewick.',
    );
    expect(recap.captions['Top FX']).toBe(
      'Stayed dry on the FX bus this year. Made with Tamblewick.',
    );
    expect(recap.captions['Tightest Beat']).toBe(
      'Still gathering beat data. Made with Tamblewick.',
    );
    expect(recap.captions.Personality).toMatch(
      /^Your Producer Personality is The Minimalist\. .* — Tamblewick$/,
    );
    expect(recap.captions['Dead Zones']).toBe(
      'Every group co-occurs with every other in your library. You blend all four buses. Made with Tamblewick.',
    );
  });
});
