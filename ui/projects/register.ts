// Plugs the project library into the app: its start-up migration of inline bytes into
// record folders (the migration runner already runs it as a library write-queue task).
import { registerStorageMigration } from '../core';
import { migrateProjectsNow } from './library/libraryMaintenance';

export function registerProjects(): void {
  registerStorageMigration('projects', migrateProjectsNow);
}
