// Plugs the pack store into the app: its start-up move of inline audio into pack folders
// (the migration runner already runs it as a library write-queue task), its recovery
// rescan, the start-up removal of packs an interrupted import left half-built, and the
// "/sample-packs" page.
import {
  registerLibraryRescan,
  registerStartupSweep,
  registerStorageMigration,
  samplePacksRoute,
} from '../../core';
import { migratePacksNow, rescanPackFolders, sweepUnfinishedImports } from './packMaintenance';
import { SamplePacksRoute } from './page/SamplePacksPage';

export function registerSamplePacks(): void {
  registerStorageMigration('packs', migratePacksNow);
  registerLibraryRescan('packs', rescanPackFolders);
  registerStartupSweep('unfinished pack imports', sweepUnfinishedImports);
  samplePacksRoute.offer(SamplePacksRoute);
}
