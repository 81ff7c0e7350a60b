// The library rescan: recovery runs that adopt stored folders whose library entries were
// lost. The project library, the sample packs and the device backups each register their
// own run (each queues itself on the library write queue); the settings' "Rescan" calls
// `rescanLibraryStorage`, which runs them one after another.
import { sessionLog } from '../diagnostics/sessionLog';

export type LibraryRescanKind = 'projects' | 'packs' | 'backups';
export type LibraryRescan = () => Promise<number>;

const rescans: Record<LibraryRescanKind, LibraryRescan | null> = {
  projects: null,
  packs: null,
  backups: null,
};

export function registerLibraryRescan(kind: LibraryRescanKind, rescan: LibraryRescan | null): void {
  rescans[kind] = rescan;
}

export interface LibraryRescanResult {
  projects: number;
  packs: number;
  backups: number;
}

// A library that is not part of this build has nothing to recover.
const runOne = async (kind: LibraryRescanKind) => (await rescans[kind]?.()) ?? 0;

export async function rescanLibraryStorage(): Promise<LibraryRescanResult> {
  const projects = await runOne('projects');
  const packs = await runOne('packs');
  const backups = await runOne('backups');
  sessionLog(
    'info',
    `[LibraryRescan] Recovered ${projects} project(s), ${packs} pack(s), ${backups} backup(s)`,
  );
  return { projects, packs, backups };
}
