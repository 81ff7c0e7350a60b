// Plugs the project library into the app: its start-up migration of inline bytes into
// record folders (the migration runner already runs it as a library write-queue task), the
// settings' rescan of orphaned project folders (also run once at start), the library, sets and Insights pages and the
// Insights cache reset that Settings offers, the sets Device Info offers to load, and the
// "Save Project to Library" dialog it offers other tools.
import {
  registerIntegration,
  registerLibraryRescan,
  registerStartupSweep,
  registerStorageMigration,
  insightsRoute,
  projectLibraryRoute,
  projectSetList,
  projectSetsRoute,
  saveProjectDialog,
} from '../core';
import { clearAggregationCache } from './insights/aggregationCache';
import { InsightsPage } from './insights/view/InsightsPage';
import {
  sweepInterruptedImports,
  migrateProjectsNow,
  rescanProjectFolders,
  rescanProjectLibrary,
} from '../library';
import { listProjectSets } from './sets/projectSetStore';
import { ProjectSetsPage } from './sets/view/ProjectSetsPage';
import { ProjectLibraryPage } from './view/ProjectLibraryPage';
import { SaveProjectToLibraryModal } from './view/SaveProjectToLibraryModal';

export function registerProjects(): void {
  registerStorageMigration('projects', migrateProjectsNow);
  registerLibraryRescan('projects', rescanProjectLibrary);
  // imports cut short first (their folders must never be adopted one by one), then a project
  // folder written just before the program stopped, its record never stored
  registerStartupSweep('project imports and folders without a record', async () => {
    const lines = await sweepInterruptedImports();
    const { adopted, unfinished } = await rescanProjectFolders();
    if (adopted > 0)
      lines.push(
        `${adopted} ${adopted === 1 ? 'project' : 'projects'} saved just before Tamblewick last closed ${adopted === 1 ? 'was' : 'were'} recovered into the Project Library.`,
      );
    if (unfinished > 0)
      lines.push(
        `${unfinished === 1 ? 'A project' : `${unfinished} projects`} being saved when Tamblewick last closed never finished, so ${unfinished === 1 ? 'it is' : 'they are'} not in the Project Library; what ${unfinished === 1 ? 'it' : 'they'} had written was removed.`,
      );
    return lines.length > 0 ? lines.join('\n') : null;
  });
  insightsRoute.offer(InsightsPage);
  projectLibraryRoute.offer(ProjectLibraryPage);
  projectSetsRoute.offer(ProjectSetsPage);
  registerIntegration('clearInsightsCache', clearAggregationCache);
  saveProjectDialog.offer(SaveProjectToLibraryModal);
  // Device Info's "Load a Set" lists the sets, an empty one marked as such.
  projectSetList.offer(async () =>
    (await listProjectSets()).map((set) => ({
      id: set.id,
      name: set.name,
      projectCount: set.projectIds.length,
    })),
  );
}
