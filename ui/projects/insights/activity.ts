// When the user makes things: the activity calendar and hours, the recap's window and year
// figures, and this year against last. Days and hours are local.
import type { InsightsEvent, InsightsEventType } from '../../core';
import type { InsightsProjectSummary } from './insightsInputs';
import { calendarDaysBetween, localIsoDate, localYearRange, MINUTE_MS } from './localDates';

export const CREATIVE_EVENT_TYPES: readonly InsightsEventType[] = [
  'project_added',
  'project_modified',
  'project_deleted',
  'sample_uploaded',
  'stem_exported',
  'als_exported',
  'multisample_created',
];

const YEAR_STAT_TYPES: readonly InsightsEventType[] = [
  'sample_uploaded',
  'stem_exported',
  'als_exported',
  'multisample_created',
];

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const CALENDAR_YEAR_MIN_DAYS = 30;

type Dated = Pick<InsightsProjectSummary, 'createdAt' | 'modifiedAt'>;

export function collectActivityTimestamps(
  projects: readonly Dated[],
  events: readonly Pick<InsightsEvent, 'type' | 'timestamp'>[],
): number[] {
  const seen = new Set<number>();
  const add = (ms: number) => {
    if (Number.isFinite(ms)) seen.add(Math.floor(ms / MINUTE_MS) * MINUTE_MS);
  };
  for (const project of projects) {
    add(project.createdAt);
    if (project.modifiedAt !== project.createdAt) add(project.modifiedAt);
  }
  for (const event of events) if (CREATIVE_EVENT_TYPES.includes(event.type)) add(event.timestamp);
  return [...seen];
}

export interface HeatmapCell {
  dayIndex: number;
  dow: number;
  week: number;
  count: number;
  isoDate: string;
}

export interface ActivityHeatmap {
  cells: HeatmapCell[];
  hourCounts: number[];
  activeDays: number;
  totalEvents: number;
  firstEvent: number | null;
  lastEvent: number | null;
  peakDow: number;
  peakHour: number;
}

const firstMax = (values: readonly number[]) =>
  values.reduce((best, value, index) => (value > values[best] ? index : best), 0);

/** The last 53 weeks at most, from the Sunday on or before 364 days ago to the end of today. */
export function computeActivityHeatmap(
  timestamps: readonly number[],
  now: number,
): ActivityHeatmap {
  const today = new Date(now);
  const back = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 364);
  const start = new Date(back.getFullYear(), back.getMonth(), back.getDate() - back.getDay());
  const end = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1).getTime() - 1;
  const cells: HeatmapCell[] = [];
  const byDate = new Map<string, HeatmapCell>();
  for (let i = 0; ; i++) {
    const day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
    if (day.getTime() > end) break;
    const cell = {
      dayIndex: i,
      dow: day.getDay(),
      week: Math.floor(i / 7),
      count: 0,
      isoDate: localIsoDate(day.getTime()),
    };
    cells.push(cell);
    byDate.set(cell.isoDate, cell);
  }
  const hourCounts = new Array<number>(24).fill(0);
  let totalEvents = 0;
  let firstEvent: number | null = null;
  let lastEvent: number | null = null;
  for (const ms of timestamps) {
    if (ms < start.getTime() || ms > end) continue;
    const cell = byDate.get(localIsoDate(ms));
    if (!cell) continue;
    cell.count++;
    hourCounts[new Date(ms).getHours()]++;
    totalEvents++;
    firstEvent = firstEvent === null ? ms : Math.min(firstEvent, ms);
    lastEvent = lastEvent === null ? ms : Math.max(lastEvent, ms);
  }
  const dowTotals = new Array<number>(7).fill(0);
  for (const cell of cells) dowTotals[cell.dow] += cell.count;
  return {
    cells,
    hourCounts,
    activeDays: cells.filter((cell) => cell.count > 0).length,
    totalEvents,
    firstEvent,
    lastEvent,
    peakDow: firstMax(dowTotals),
    peakHour: firstMax(hourCounts),
  };
}

function periodOf(hour: number): string {
  if (hour < 5) return 'late-night';
  if (hour < 9) return 'early-morning';
  if (hour < 12) return 'mid-morning';
  if (hour < 17) return 'afternoon';
  if (hour < 21) return 'evening';
  return 'late-night';
}

export function activityReadout(heatmap: ActivityHeatmap): string {
  if (heatmap.totalEvents === 0) return 'No activity in the window yet. Get to making something.';
  const day = WEEKDAYS[heatmap.peakDow];
  const period = periodOf(heatmap.peakHour);
  if (period === 'late-night')
    return `${day}-night producer. Sessions run past midnight, that's where the gold drops.`;
  return `${day}-${period} producer. That's when your beats land.`;
}

export interface WrappedWindow {
  window: 'calendar-year' | 'lifetime';
  year: number | null;
  startMs: number;
  endMs: number;
  projectsInWindow: number;
  activeDays: number;
}

const distinctDates = (times: readonly number[]) => new Set(times.map(localIsoDate)).size;

/** The current calendar year once it has 30 days with modified projects, else the lifetime. */
export function chooseWrappedWindow(projects: readonly Dated[], now: number): WrappedWindow {
  const year = new Date(now).getFullYear();
  const { startMs, endMs } = localYearRange(year);
  const inYear = projects.filter((p) => p.modifiedAt >= startMs && p.modifiedAt <= endMs);
  const yearDays = distinctDates(inYear.map((p) => p.modifiedAt));
  if (yearDays >= CALENDAR_YEAR_MIN_DAYS)
    return {
      window: 'calendar-year',
      year,
      startMs,
      endMs,
      projectsInWindow: inYear.length,
      activeDays: yearDays,
    };
  const inLifetime = projects.filter((p) => p.modifiedAt >= 0 && p.modifiedAt <= now);
  return {
    window: 'lifetime',
    year: null,
    startMs: 0,
    endMs: now,
    projectsInWindow: inLifetime.length,
    activeDays: distinctDates(inLifetime.map((p) => p.modifiedAt)),
  };
}

export interface YearStats {
  year: number | null;
  totalEvents: number;
  projectsAdded: number;
  samplesUploaded: number;
  stemsExported: number;
  alsExported: number;
  multisamplesCreated: number;
  activeDays: number;
  longestStreak: number;
  firstActivity: string | null;
  lastActivity: string | null;
}

const payloadCount = (payload: Record<string, unknown>, key: string) => {
  const value = payload[key];
  return Math.max(0, typeof value === 'number' && Number.isFinite(value) ? value : 1);
};

function longestRun(isoDates: readonly string[]): number {
  const sorted = [...isoDates].sort();
  let best = 0;
  let run = 0;
  sorted.forEach((date, i) => {
    run = i > 0 && calendarDaysBetween(sorted[i - 1], date) === 1 ? run + 1 : 1;
    best = Math.max(best, run);
  });
  return best;
}

export function computeYearStats(
  events: readonly Pick<InsightsEvent, 'type' | 'timestamp' | 'payload'>[],
  year: number | null,
  projects: readonly Dated[],
): YearStats {
  const range = year === null ? null : localYearRange(year);
  const inside = (ms: number) =>
    Number.isFinite(ms) && (!range || (ms >= range.startMs && ms <= range.endMs));
  const stats: YearStats = {
    year,
    totalEvents: 0,
    projectsAdded: 0,
    samplesUploaded: 0,
    stemsExported: 0,
    alsExported: 0,
    multisamplesCreated: 0,
    activeDays: 0,
    longestStreak: 0,
    firstActivity: null,
    lastActivity: null,
  };
  const dates = new Set<string>();
  let first = Infinity;
  let last = -Infinity;
  const touch = (ms: number) => {
    dates.add(localIsoDate(ms));
    first = Math.min(first, ms);
    last = Math.max(last, ms);
  };
  for (const event of events) {
    if (!YEAR_STAT_TYPES.includes(event.type) || !inside(event.timestamp)) continue;
    stats.totalEvents++;
    touch(event.timestamp);
    const payload = event.payload ?? {};
    if (event.type === 'sample_uploaded') stats.samplesUploaded += payloadCount(payload, 'count');
    else if (event.type === 'stem_exported')
      stats.stemsExported += payloadCount(payload, 'stemCount');
    else if (event.type === 'als_exported') stats.alsExported++;
    else stats.multisamplesCreated++;
  }
  for (const project of projects) {
    if (inside(project.createdAt)) {
      stats.projectsAdded++;
      stats.totalEvents++;
      touch(project.createdAt);
    }
    if (project.modifiedAt !== project.createdAt && inside(project.modifiedAt))
      touch(project.modifiedAt);
  }
  stats.activeDays = dates.size;
  stats.longestStreak = longestRun([...dates]);
  if (dates.size > 0) {
    stats.firstActivity = new Date(first).toISOString();
    stats.lastActivity = new Date(last).toISOString();
  }
  return stats;
}

export interface YearSummary {
  year: number;
  projectCount: number;
  meanBpm: number;
  activeDays: number;
}

export interface YearOverYear {
  current: YearSummary;
  previous: YearSummary;
  projectDelta: number;
  bpmDelta: number;
  copy: string;
}

function summariseYear(projects: readonly InsightsProjectSummary[], year: number): YearSummary {
  const { startMs, endMs } = localYearRange(year);
  const inYear = projects.filter((p) => p.modifiedAt >= startMs && p.modifiedAt <= endMs);
  const bpms = inYear.map((p) => p.bpm).filter((bpm) => Number.isFinite(bpm) && bpm > 0);
  return {
    year,
    projectCount: inYear.length,
    meanBpm: bpms.length === 0 ? 0 : bpms.reduce((a, b) => a + b, 0) / bpms.length,
    activeDays: distinctDates(inYear.map((p) => p.modifiedAt)),
  };
}

export function computeYearOverYear(
  projects: readonly InsightsProjectSummary[],
  now: number,
): YearOverYear {
  const year = new Date(now).getFullYear();
  const current = summariseYear(projects, year);
  const previous = summariseYear(projects, year - 1);
  const projectDelta = current.projectCount - previous.projectCount;
  const bpmDelta = current.meanBpm - previous.meanBpm;
  let copy: string;
  if (projectDelta > 0) {
    const n = projectDelta === 1 ? 'one more project' : `${projectDelta} more projects`;
    if (bpmDelta > 5)
      copy = `You made ${n} this year and pushed your tempo up ${Math.round(bpmDelta)} BPM. Getting faster, getting busier.`;
    else if (bpmDelta < -5)
      copy = `You made ${n} this year and dropped your tempo ${Math.round(-bpmDelta)} BPM. Settling in, slowing down, sounds healthy.`;
    else copy = `You made ${n} this year. Tempo held steady.`;
  } else if (projectDelta < 0) {
    copy = `${-projectDelta} fewer projects than last year. Quality over quantity, maybe.`;
  } else copy = 'Same project count as last year. The work continues.';
  return { current, previous, projectDelta, bpmDelta, copy };
}
