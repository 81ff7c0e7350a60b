// What the yearly recap shows: the window (this calendar year, or the lifetime when the year
// is too quiet), every card's figures and its caption for sharing.
import type { InsightsEvent } from '../../../core';
import {
  chooseWrappedWindow,
  computeYearOverYear,
  computeYearStats,
  type WrappedWindow,
  type YearOverYear,
  type YearStats,
} from '../activity';
import type {
  DecodedInsightsProject,
  InsightsFullProject,
  InsightsProjectSummary,
} from '../insightsInputs';
import { percent } from '../insightsInputs';
import {
  computeYearTopEffect,
  findDeadZones,
  type DeadZone,
  type YearTopEffect,
} from '../mixAndFx';
import {
  computeProducerPersonality,
  findTightestBeat,
  hasEnoughForPersonality,
  type ProducerPersonality,
  type TightestBeat,
} from '../personality';
import { computeSoundDna, type SoundDna } from '../soundUsage';

export const CAPTION_SUFFIX = ' Made with Tamblewick.';
export const CLOSING_CAPTION =
  'Your Year in Beats. Producer personality, sound DNA, tightest beats, all there. Made with Tamblewick.';

export const RECAP_CARD_NAMES = [
  'Cover',
  'Count',
  'Sound DNA',
  'Top FX',
  'Tightest Beat',
  'Personality',
  'Dead Zones',
  'Year over Year',
] as const;
export type RecapCardName = (typeof RECAP_CARD_NAMES)[number];

export interface RecapInput {
  metadata: readonly InsightsProjectSummary[];
  fullProjects: readonly InsightsFullProject[];
  decodedProjects: readonly DecodedInsightsProject[];
  events: readonly InsightsEvent[];
}

export interface Recap {
  window: WrappedWindow;
  lifetime: boolean;
  stats: YearStats;
  sampleCount: number;
  dna: SoundDna;
  topEffect: YearTopEffect | null;
  tightest: TightestBeat | null;
  personality: ProducerPersonality;
  personalityFirm: boolean;
  deadZones: DeadZone[];
  yearOverYear: YearOverYear;
  captions: Record<RecapCardName, string>;
}

const pairsText = (n: number) => (n === 1 ? 'One pair' : `${n} pairs`);

export const dnaIsForming = (dna: SoundDna) => dna.totalProjects < 3 || dna.dnaSet.length === 0;

export function buildRecap(input: RecapInput, now: number): Recap {
  const window = chooseWrappedWindow(input.metadata, now);
  const lifetime = window.window === 'lifetime';
  const inWindow = (ms: number) => ms >= window.startMs && ms <= window.endMs;
  const projects = input.metadata.filter((p) => inWindow(p.modifiedAt));
  const decoded = input.decodedProjects.filter((d) => inWindow(d.modifiedAt));
  const ids = new Set(projects.map((p) => p.id));
  const sampleCount = input.fullProjects
    .filter((p) => ids.has(p.id))
    .reduce((sum, p) => sum + (p.samples?.length ?? 0), 0);
  const stats = computeYearStats(input.events, window.year, input.metadata);
  const dna = computeSoundDna(projects);
  const topEffect = computeYearTopEffect(input.decodedProjects, window.year);
  const tightest = findTightestBeat(decoded);
  const personality = computeProducerPersonality(decoded);
  const personalityFirm = hasEnoughForPersonality(decoded);
  const deadZones = findDeadZones(decoded);
  const yearOverYear = computeYearOverYear(input.metadata, now);
  const when = lifetime ? 'so far' : 'this year';
  const made = (text: string) => text + CAPTION_SUFFIX;
  const captions: Record<RecapCardName, string> = {
    Cover: made(`Your Year in Beats, ${lifetime ? 'lifetime' : window.year}.`),
    Count: made(
      `You made ${stats.projectsAdded} projects across ${stats.activeDays} active days ${lifetime ? 'across your time on Tamblewick' : `in ${window.year}`}.`,
    ),
    'Sound DNA': made(
      dnaIsForming(dna)
        ? 'Your signature palette is still forming.'
        : `${dna.dnaSet.length} samples define ${percent(dna.coverage)}% of your work. That's your Sound DNA.`,
    ),
    'Top FX': made(
      topEffect
        ? `Your most-reached effect ${when}: ${topEffect.name}.`
        : `Stayed dry on the FX bus ${when}.`,
    ),
    'Tightest Beat': made(
      tightest
        ? `Your tightest beat ${when} was ${percent(tightest.lockScore)}% locked.`
        : 'Still gathering beat data.',
    ),
    Personality: personalityFirm
      ? personality.shareCaption
      : made('Your Producer Personality is still forming. Make a few more projects to firm it up.'),
    'Dead Zones': made(
      deadZones.length === 0
        ? 'Every group co-occurs with every other in your library. You blend all four buses.'
        : `${pairsText(deadZones.length)} of groups you never blend.`,
    ),
    'Year over Year': made(
      `${yearOverYear.current.year} vs ${yearOverYear.previous.year}: ${yearOverYear.current.projectCount} projects this year vs ${yearOverYear.previous.projectCount} last year.`,
    ),
  };
  return {
    window,
    lifetime,
    stats,
    sampleCount,
    dna,
    topEffect,
    tightest,
    personality,
    personalityFirm,
    deadZones,
    yearOverYear,
    captions,
  };
}

export { pairsText };
