// Plugs the pack store into the app: its start-up move of inline audio into pack folders
// (the migration runner already runs it as a library write-queue task).
import { registerStorageMigration } from '../../core';
import { migratePacksNow } from './packMaintenance';

export function registerSamplePacks(): void {
  registerStorageMigration('packs', migratePacksNow);
}
