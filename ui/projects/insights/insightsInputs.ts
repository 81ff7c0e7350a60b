// The shapes the statistics read: library summaries, the sample names of full records and
// decoded archives with their counts. Kept narrow so tests can build them by hand.
import type { GroupSummary, ProjectModel } from '../../project-codec';

/** What the statistics need of a library record's summary. */
export interface InsightsProjectSummary {
  id: string;
  name: string;
  bpm: number;
  groups: GroupSummary[];
  createdAt: number;
  modifiedAt: number;
}

/** A library record's samples by id and name only: their audio is never needed here. */
export interface InsightsSampleRef {
  soundId: number;
  name?: string;
}

export interface InsightsFullProject extends InsightsProjectSummary {
  samples?: InsightsSampleRef[];
}

/** One library project's decoded archive, with the counts the Structural tab sums. */
export interface DecodedInsightsProject {
  id: string;
  name: string;
  modifiedAt: number;
  project: ProjectModel;
  patternCount: number;
  sceneCount: number;
  noteCount: number;
}

/** A statistic's entry for one sound. */
export interface SoundCount {
  soundId: number;
  projectCount: number;
  displayName: string;
  isFactory: boolean;
}

export const percent = (fraction: number): number => Math.round(fraction * 100);
