// The one-time storage migration at start: library bytes still held inside database
// records move into spill folders. The project library and the sample packs each
// register their own migration; both run as tasks of the library write queue.
import { libraryWriteQueue } from '../files/libraryStorage';
import { sessionLog } from '../diagnostics/sessionLog';
import { reportStartupPhase } from './startupReports';
import { errorText } from '../diagnostics/errors';

export interface MigrationResult {
  migrated: number;
}

export type LibraryMigration = () => Promise<MigrationResult>;

const migrations: { projects: LibraryMigration | null; packs: LibraryMigration | null } = {
  projects: null,
  packs: null,
};

export function registerStorageMigration(
  kind: 'projects' | 'packs',
  migration: LibraryMigration | null,
): void {
  migrations[kind] = migration;
}

async function runOne(kind: 'projects' | 'packs'): Promise<number> {
  const migration = migrations[kind];
  if (!migration) return 0; // that library is not part of this build yet: nothing to move
  return (await libraryWriteQueue.run(migration)).migrated;
}

let started = false;

export async function runStorageMigration(): Promise<void> {
  if (started) return;
  started = true;
  try {
    reportStartupPhase('migration.projects.scan');
    const projects = await runOne('projects');
    reportStartupPhase('migration.packs.scan');
    const packs = await runOne('packs');
    reportStartupPhase('migration.settled');
    if (projects > 0 || packs > 0) {
      sessionLog(
        'info',
        `[StorageMigration] Moved ${projects} project(s) and ${packs} pack(s) to the filesystem`,
      );
    }
  } catch (error) {
    sessionLog('error', `[StorageMigration] failed: ${errorText(error)}`);
  }
}

export function resetStorageMigrationForTests(): void {
  started = false;
}
