// Gathers what the Insights screen computes from: the library's summaries, its records with
// sample names (never their audio), every archive decoded in parallel, and the event log.
import {
  DEFAULT_RETENTION_YEARS,
  getEvents,
  markInsightsSeen,
  pruneEventsOlderThan,
  sessionLog,
  type InsightsEvent,
} from '../../core';
import { decodeProject, emptyGroups, type ProjectModel } from '../codec';
import type { LibraryProjectArchive, LibraryProjectMetadata } from '../library/libraryTypes';
import { listProjectArchives, listProjects } from '../library/projectStore';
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
}

export interface InsightsSources {
  listSummaries(): Promise<LibraryProjectMetadata[]>;
  listArchives(): Promise<LibraryProjectArchive[]>;
  readEvents(): Promise<InsightsEvent[]>;
}

const librarySources: InsightsSources = {
  listSummaries: () => listProjects() as Promise<LibraryProjectMetadata[]>,
  listArchives: listProjectArchives,
  readEvents: () => getEvents(),
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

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
): Promise<DecodedInsightsProject> {
  let project: ProjectModel;
  try {
    project = await decodeProject(record.tarData, record.name);
  } catch (error) {
    sessionLog('warn', `[Insights] Could not decode project "${record.name}": ${messageOf(error)}`);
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
  const projects = await sources.listSummaries();
  if (projects.length === 0) return null;
  const archives = await sources.listArchives();
  const decoded = await Promise.all(archives.map(decodeForInsights));
  // Keep names only: the archives themselves are not needed once decoded.
  const fullProjects = archives.map(({ tarData: _archive, ...rest }) => rest);
  const events = await sources.readEvents().catch(() => []);
  return { projects, fullProjects, decoded, events };
}
