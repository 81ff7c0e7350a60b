import './testing/londonClock';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  activityReadout,
  chooseWrappedWindow,
  collectActivityTimestamps,
  computeActivityHeatmap,
  computeYearOverYear,
  computeYearStats,
} from './activity';
import { londonTime } from './testing/londonClock';
import { summary } from './testing/modelFixtures';

const NOW = londonTime('2026-11-03T12:00:00Z');

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('activity timestamps', () => {
  it('takes creation, a different modification and creative events, to the minute, once each', () => {
    const t = londonTime('2026-05-05T10:00:00Z');
    const stamps = collectActivityTimestamps(
      [
        { createdAt: t + 5_000, modifiedAt: t + 5_000 },
        { createdAt: t + 59_000, modifiedAt: t + 120_500 },
      ],
      [
        { type: 'sample_uploaded', timestamp: t + 30_000 },
        { type: 'wrapped_opened', timestamp: t + 600_000 },
        { type: 'als_exported', timestamp: t + 600_000 },
      ],
    );
    expect(stamps.sort()).toEqual([t, t + 120_000, t + 600_000]);
  });
});

describe('activity heatmap', () => {
  it('lays local days out in Sunday-first weeks, across both clock changes', () => {
    const map = computeActivityHeatmap([], NOW);
    // 3 Nov 2026 is a Tuesday; 364 days back is Tue 4 Nov 2025, moved back to Sunday 2 Nov.
    expect(map.cells[0]).toMatchObject({ dayIndex: 0, dow: 0, week: 0, isoDate: '2025-11-02' });
    const last = map.cells[map.cells.length - 1];
    expect(last).toMatchObject({ isoDate: '2026-11-03', dow: 2, week: 52 });
    expect(map.cells).toHaveLength(367);
    const dates = map.cells.map((c) => c.isoDate);
    expect(new Set(dates).size).toBe(dates.length);
    const march = dates.indexOf('2026-03-29');
    expect(dates.slice(march - 1, march + 2)).toEqual(['2026-03-28', '2026-03-29', '2026-03-30']);
    const october = dates.indexOf('2026-10-25');
    expect(dates.slice(october - 1, october + 2)).toEqual([
      '2026-10-24',
      '2026-10-25',
      '2026-10-26',
    ]);
    map.cells.forEach((c, i) => expect(c.dow).toBe(i % 7));
  });

  it('counts a summer-time evening on its local date and hour', () => {
    const stamps = [
      londonTime('2026-03-28T23:30:00Z'), // Sat 23:30 GMT
      londonTime('2026-03-29T23:30:00Z'), // Mon 30 March, 00:30 BST
      londonTime('2026-03-30T21:15:00Z'), // Mon 22:15 BST
      londonTime('2025-10-01T10:00:00Z'), // before the window
    ];
    const map = computeActivityHeatmap(stamps, NOW);
    const count = (iso: string) => map.cells.find((c) => c.isoDate === iso)?.count;
    expect([count('2026-03-28'), count('2026-03-29'), count('2026-03-30')]).toEqual([1, 0, 2]);
    expect(map.hourCounts[23]).toBe(1);
    expect(map.hourCounts[0]).toBe(1);
    expect(map.hourCounts[22]).toBe(1);
    expect(map.activeDays).toBe(2);
    expect(map.totalEvents).toBe(3);
    expect(map.firstEvent).toBe(stamps[0]);
    expect(map.lastEvent).toBe(stamps[2]);
    expect(map.peakDow).toBe(1);
    expect(map.peakHour).toBe(0);
  });

  it.each([
    // Two Wednesdays at 22:00 BST and one Friday afternoon.
    [
      ['2026-06-03T21:00:00Z', '2026-06-10T21:05:00Z', '2026-06-12T12:00:00Z'],
      "Wednesday-night producer. Sessions run past midnight, that's where the gold drops.",
    ],
    [
      ['2026-06-06T12:10:00Z', '2026-06-06T12:40:00Z', '2026-06-04T08:00:00Z'],
      "Saturday-afternoon producer. That's when your beats land.",
    ],
    [['2026-06-04T06:00:00Z'], "Thursday-early-morning producer. That's when your beats land."],
    [['2026-01-05T09:30:00Z'], "Monday-mid-morning producer. That's when your beats land."],
    [['2026-01-06T19:30:00Z'], "Tuesday-evening producer. That's when your beats land."],
    [[], 'No activity in the window yet. Get to making something.'],
  ])('reads %j', (isoTimes, text) => {
    expect(activityReadout(computeActivityHeatmap(isoTimes.map(londonTime), NOW))).toBe(text);
  });
});

const modifiedOnDays = (days: number) =>
  Array.from({ length: days }, (_, i) =>
    summary(`p${i}`, [], {
      createdAt: londonTime('2024-01-01T10:00:00Z'),
      modifiedAt: new Date(2026, 0, 1 + i, 0, 20).getTime(),
    }),
  );

describe('recap window', () => {
  it('needs thirty distinct modification dates this year for the calendar year', () => {
    expect(chooseWrappedWindow(modifiedOnDays(29), NOW)).toMatchObject({
      window: 'lifetime',
      year: null,
      startMs: 0,
      endMs: NOW,
      projectsInWindow: 29,
      activeDays: 29,
    });
    const thirty = chooseWrappedWindow(modifiedOnDays(30), NOW);
    expect(thirty).toMatchObject({
      window: 'calendar-year',
      year: 2026,
      projectsInWindow: 30,
      activeDays: 30,
    });
    expect(thirty.startMs).toBe(londonTime('2026-01-01T00:00:00Z'));
    // Two projects on one day are one active day.
    const doubled = [
      ...modifiedOnDays(29),
      summary('again', [], { modifiedAt: new Date(2026, 0, 3, 18).getTime() }),
    ];
    expect(chooseWrappedWindow(doubled, NOW).window).toBe('lifetime');
  });
});

describe('year statistics', () => {
  it('counts a project created and modified in the year once, its modification as a date', () => {
    const stats = computeYearStats(
      [
        {
          type: 'sample_uploaded',
          timestamp: londonTime('2026-04-02T10:00:00Z'),
          payload: { count: 3 },
        },
        { type: 'sample_uploaded', timestamp: londonTime('2026-04-03T10:00:00Z'), payload: {} },
        {
          type: 'sample_uploaded',
          timestamp: londonTime('2026-04-03T11:00:00Z'),
          payload: { count: -4 },
        },
        {
          type: 'stem_exported',
          timestamp: londonTime('2026-04-04T10:00:00Z'),
          payload: { stemCount: 4 },
        },
        { type: 'als_exported', timestamp: londonTime('2026-04-04T11:00:00Z'), payload: {} },
        { type: 'multisample_created', timestamp: londonTime('2026-04-10T10:00:00Z'), payload: {} },
        { type: 'project_added', timestamp: londonTime('2026-04-11T10:00:00Z'), payload: {} },
        { type: 'stem_exported', timestamp: londonTime('2025-12-31T23:59:00Z'), payload: {} },
      ],
      2026,
      [
        summary('made', [], {
          createdAt: londonTime('2026-04-05T10:00:00Z'),
          modifiedAt: londonTime('2026-06-01T10:00:00Z'),
        }),
        summary('old', [], {
          createdAt: londonTime('2025-03-01T10:00:00Z'),
          modifiedAt: londonTime('2026-04-06T10:00:00Z'),
        }),
      ],
    );
    expect(stats).toEqual({
      year: 2026,
      totalEvents: 7,
      projectsAdded: 1,
      samplesUploaded: 4, // 3, the default 1 and a negative count as 0
      stemsExported: 4,
      alsExported: 1,
      multisamplesCreated: 1,
      // 2, 3, 4, 5, 6 April, 10 April and 1 June.
      activeDays: 7,
      longestStreak: 5,
      firstActivity: '2026-04-02T10:00:00.000Z',
      lastActivity: '2026-06-01T10:00:00.000Z',
    });
    const lifetime = computeYearStats(
      [{ type: 'stem_exported', timestamp: londonTime('2019-02-01T10:00:00Z'), payload: {} }],
      null,
      [],
    );
    expect(lifetime).toMatchObject({ year: null, totalEvents: 1, stemsExported: 1, activeDays: 1 });
  });

  it('joins streak days by local date across the spring clock change', () => {
    const stats = computeYearStats(
      ['2026-03-28T12:00:00Z', '2026-03-29T12:00:00Z', '2026-03-29T23:30:00Z'].map((iso) => ({
        type: 'als_exported' as const,
        timestamp: londonTime(iso),
        payload: {},
      })),
      2026,
      [],
    );
    expect(stats.longestStreak).toBe(3);
  });
});

describe('year over year', () => {
  const inYear = (year: number, bpm: number, i: number) =>
    summary(`${year}-${i}`, [], { bpm, modifiedAt: new Date(year, 2, 1 + i).getTime() });
  it.each([
    [
      [120],
      [130, 130],
      'You made one more project this year and pushed your tempo up 10 BPM. Getting faster, getting busier.',
    ],
    [
      [140],
      [130, 128, 0],
      'You made 2 more projects this year and dropped your tempo 11 BPM. Settling in, slowing down, sounds healthy.',
    ],
    [[120], [124, 124], 'You made one more project this year. Tempo held steady.'],
    [[120, 120, 120], [120], '2 fewer projects than last year. Quality over quantity, maybe.'],
    [[], [], 'Same project count as last year. The work continues.'],
  ])('compares %j with %j', (previous, current, copy) => {
    const projects = [
      ...previous.map((bpm, i) => inYear(2025, bpm, i)),
      ...current.map((bpm, i) => inYear(2026, bpm, i)),
    ];
    expect(computeYearOverYear(projects, NOW).copy).toBe(copy);
  });
});
