// Gathers what the Insights screen computes from: the library's summaries, its records with
// sample names (never their audio), every archive decoded in parallel as it is read, and the
// event log.
import {
  DEFAULT_RETENTION_YEARS,
  errorText,
  getEvents,
  markInsightsSeen,
  pruneEventsOlderThan,
  sessionLog,
  type InsightsEvent,
} from '../../core';
import { decodeProject, emptyGroups, type ProjectModel } from '../../project-codec';
import {
  type LibraryProjectArchive,
  type LibraryProjectMetadata,
  forEachProjectArchive,
  listProjects,
} from '../../library';
import type {
  DecodedInsightsProject,
  InsightsFullProject,
  InsightsProjectSummary,
} from './insightsInputs';

export interface InsightsData {
  projects: InsightsProjectSummary[];
  fullProjects: InsightsFullProject[];
  decoded: DecodedInsightsProject[];
  events: InsightsEvent[];
  /** The library records left out because they are damaged, each named as the user knows it. */
  damaged: string[];
}

export interface InsightsSources {
  /** Every whole record; each damaged one goes to `onDamaged`, named. */
  listSummaries(onDamaged: (text: string) => void): Promise<LibraryProjectMetadata[]>;
  /** Hands over every whole archive, the next one once the returned promise has settled. */
  eachArchive(visit: (archive: LibraryProjectArchive) => Promise<void> | void): Promise<void>;
  readEvents(): Promise<InsightsEvent[]>;
  /** Turns one archive into its project; the codec's decoder unless a test stands in. */
  decode?(tarData: Uint8Array, name: string): Promise<ProjectModel>;
}

const librarySources: InsightsSources = {
  listSummaries: (onDamaged) =>
    listProjects(undefined, true, {
      onDamaged: (damage) => onDamaged(damage.message),
    }) as Promise<LibraryProjectMetadata[]>,
  eachArchive: forEachProjectArchive,
  readEvents: () => getEvents(),
};

/**
 * Archives decoded at the same time. Reading and decoding overlap and several archives are
 * in work at once, but a large library never has all of its archives in memory together.
 */
export const DECODE_POOL_SIZE = 4;

function emptyProject(name: string, bpm: number): ProjectModel {
  return {
    name,
    groups: emptyGroups(),
    settings: { bpm, params: [], trailer: 0, trailingBytes: [0, 0] },
    scenes: [],
    patterns: new Map(),
    sourceEntries: [],
    groupSummaries: [],
  };
}

/** Decodes one archive; one that cannot be read stands as an empty project, so the rest go on. */
export async function decodeForInsights(
  record: Pick<LibraryProjectArchive, 'id' | 'name' | 'bpm' | 'modifiedAt' | 'tarData'>,
  decode: (tarData: Uint8Array, name: string) => Promise<ProjectModel> = decodeProject,
): Promise<DecodedInsightsProject> {
  let project: ProjectModel;
  try {
    project = await decode(record.tarData, record.name);
  } catch (error) {
    sessionLog('warn', `[Insights] Could not decode project "${record.name}": ${errorText(error)}`);
    project = emptyProject(record.name, record.bpm);
  }
  let noteCount = 0;
  for (const pattern of project.patterns.values())
    noteCount += pattern.events.filter((event) => event.type === 'note').length;
  return {
    id: record.id,
    name: record.name,
    modifiedAt: record.modifiedAt,
    project,
    patternCount: project.patterns.size,
    sceneCount: project.scenes.filter((s) => s.groupA || s.groupB || s.groupC || s.groupD).length,
    noteCount,
  };
}

/** The screen's data, or null for an empty library. A failed listing is passed on. */
export async function loadInsightsData(
  sources: InsightsSources = librarySources,
): Promise<InsightsData | null> {
  markInsightsSeen();
  void pruneEventsOlderThan(DEFAULT_RETENTION_YEARS).catch(() => undefined);
  const damaged: string[] = [];
  const projects = await sources.listSummaries((text) => damaged.push(text));
  if (projects.length === 0 && damaged.length === 0) return null;
  const decoded: DecodedInsightsProject[] = [];
  const fullProjects: InsightsFullProject[] = [];
  const inWork = new Set<Promise<void>>();
  let failure: unknown = null;
  await sources.eachArchive(async ({ tarData, ...rest }) => {
    const position = fullProjects.length;
    // Keep names only: the archive itself goes once its project is decoded.
    fullProjects.push(rest);
    const work = decodeForInsights({ ...rest, tarData }, sources.decode)
      .then((project) => void (decoded[position] = project))
      .catch((error: unknown) => void (failure ??= error))
      .finally(() => inWork.delete(work));
    inWork.add(work);
    if (inWork.size >= DECODE_POOL_SIZE) await Promise.race(inWork);
  });
  await Promise.all(inWork);
  if (failure) throw failure;
  const events = await sources.readEvents().catch(() => []);
  return { projects, fullProjects, decoded, events, damaged };
}
