// The producer personality (how concentrated, loose, wet and dense the projects are, and
// the archetype those put the user in) and the tightest-locked beat of the library.
import { GROUP_LETTERS, TICKS_PER_BEAT, type ProjectModel } from '../../project-codec';
import { SEND_PARAMS } from './mixAndFx';
import { percent } from './insightsInputs';

interface HasProject {
  project: ProjectModel;
}

// Timing is judged against the sixteenth-note grid; half a step is the largest miss.
const GRID_TICKS = TICKS_PER_BEAT / 4;
const HALF_GRID = GRID_TICKS / 2;
const PADS_PER_PROJECT = 64;
export const FIRM_PERSONALITY_PROJECTS = 8;

export type PersonalityQuadrant = 'minimalist' | 'beatmaker' | 'texturalist' | 'maximalist';

export const PERSONALITY_ARCHETYPES: Readonly<
  Record<PersonalityQuadrant, { label: string; sentence: string; shareLine: string }>
> = {
  minimalist: {
    label: 'The Minimalist',
    sentence: 'You strip everything back. Dry mixes, sparse arrangements, deliberate restraint.',
    shareLine: 'Dry mixes, sparse arrangements, deliberate restraint.',
  },
  beatmaker: {
    label: 'The Beatmaker',
    sentence: 'Dense, layered, dry-mixed. Drum-machine-leaning, fully loaded grids.',
    shareLine: 'Dense, layered, dry-mixed. Drum-machine-leaning, fully loaded grids.',
  },
  texturalist: {
    label: 'The Texturalist',
    sentence: 'Sparse arrangements with lots of FX-send. You build with space and atmosphere.',
    shareLine: 'Sparse arrangements, lots of FX-send. Space and atmosphere over density.',
  },
  maximalist: {
    label: 'The Maximalist',
    sentence: 'Full arrangements with effects depth. You build up before you commit.',
    shareLine: 'Full arrangements, effects depth. Building everything up before committing.',
  },
};

/** Every note's distance from the nearest grid step, 0 on the step and 1 half-way between. */
function noteDeviations(project: ProjectModel): number[] {
  const deviations: number[] = [];
  for (const pattern of project.patterns.values())
    for (const event of pattern.events)
      if (event.type === 'note') {
        const off = ((event.tick % GRID_TICKS) + GRID_TICKS) % GRID_TICKS;
        deviations.push(Math.min(off, GRID_TICKS - off) / HALF_GRID);
      }
  return deviations;
}

const mean = (values: readonly number[]) =>
  values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length;
const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

export interface PersonalityDimensions {
  groupConcentration: number;
  looseness: number;
  wetness: number;
  density: number;
  projectCount: number;
}

export function computePersonalityDimensions(
  decoded: readonly HasProject[],
): PersonalityDimensions {
  const padsPerGroup = GROUP_LETTERS.map(() => 0);
  const deviations: number[] = [];
  const sends: number[] = [];
  for (const { project } of decoded) {
    GROUP_LETTERS.forEach((group, g) => {
      padsPerGroup[g] += project.groups[group].filter((pad) => pad.soundId > 0).length;
    });
    deviations.push(...noteDeviations(project));
    for (const index of SEND_PARAMS) {
      const value = project.settings.params[index];
      if (typeof value === 'number' && value >= 0 && value <= 1) sends.push(value);
    }
  }
  const pads = padsPerGroup.reduce((a, b) => a + b, 0);
  let entropy = 0;
  for (const count of padsPerGroup)
    if (count > 0) {
      const p = count / pads;
      entropy -= p * Math.log2(p);
    }
  return {
    groupConcentration: pads === 0 ? 0 : clamp01(1 - entropy / Math.log2(4)),
    looseness: clamp01(mean(deviations)),
    wetness: clamp01(mean(sends)),
    density: decoded.length === 0 ? 0 : clamp01(pads / (decoded.length * PADS_PER_PROJECT)),
    projectCount: decoded.length,
  };
}

export interface ProducerPersonality {
  dimensions: PersonalityDimensions;
  quadrant: PersonalityQuadrant;
  archetypeName: string;
  characterRead: string;
  shareCaption: string;
}

export function computeProducerPersonality(decoded: readonly HasProject[]): ProducerPersonality {
  const dimensions = computePersonalityDimensions(decoded);
  const wet = dimensions.wetness >= 0.5;
  const dense = dimensions.density >= 0.5;
  const quadrant: PersonalityQuadrant = wet
    ? dense
      ? 'maximalist'
      : 'texturalist'
    : dense
      ? 'beatmaker'
      : 'minimalist';
  const archetype = PERSONALITY_ARCHETYPES[quadrant];
  return {
    dimensions,
    quadrant,
    archetypeName: archetype.label,
    characterRead: archetype.sentence,
    shareCaption: `Your Producer Personality is ${archetype.label}. ${archetype.shareLine} — Tamblewick`,
  };
}

export const hasEnoughForPersonality = (list: readonly unknown[]): boolean =>
  list.length >= FIRM_PERSONALITY_PROJECTS;

/** 1 when every note sits on the grid, 0 when every note is half a step off; null without notes. */
export function lockScore(project: ProjectModel): number | null {
  const deviations = noteDeviations(project);
  return deviations.length === 0 ? null : 1 - mean(deviations);
}

export interface TightestBeat {
  projectId: string;
  projectName: string;
  lockScore: number;
  noteCount: number;
  modifiedAt: number;
}

export function findTightestBeat(
  items: ReadonlyArray<{ id: string; name: string; modifiedAt: number; project: ProjectModel }>,
): TightestBeat | null {
  let best: TightestBeat | null = null;
  for (const item of items) {
    const notes = noteDeviations(item.project).length;
    const score = lockScore(item.project);
    if (score === null) continue;
    if (!best || score > best.lockScore || (score === best.lockScore && notes > best.noteCount))
      best = {
        projectId: item.id,
        projectName: item.name,
        lockScore: score,
        noteCount: notes,
        modifiedAt: item.modifiedAt,
      };
  }
  return best;
}

export function tightestBeatReadout(beat: TightestBeat | null): string {
  if (!beat) return 'No beat data captured yet.  Sequence some notes and come back.';
  const date = new Date(beat.modifiedAt).toLocaleDateString('en-GB', {
    day: 'numeric',
    month: 'long',
  });
  return `Your tightest beat was ${date}, ${percent(beat.lockScore)}% locked. Felt it.`;
}
