// Plugs the pack store into the app: its start-up move of inline audio into pack folders
// (the migration runner already runs it as a library write-queue task), its recovery
// rescan, and the "/sample-packs" page.
import { registerLibraryRescan, registerStorageMigration } from '../../core';
import { registerPage } from '../../core/registry';
import { migratePacksNow, rescanPackFolders } from './packMaintenance';
import { SamplePacksRoute } from './page/SamplePacksPage';

export function registerSamplePacks(): void {
  registerStorageMigration('packs', migratePacksNow);
  registerLibraryRescan('packs', rescanPackFolders);
  registerPage('/sample-packs', SamplePacksRoute);
}
