// The finished job folder the stem service keeps across starts (the newest whose manifest.json,
// a job's last write, is there), read back: the stems of a split the page had not saved or
// discarded when the program closed. The page's own record of it may not have reached the
// disk before a kill (the web view writes local storage a little later); the folder has.
import { hostFs, joinPaths, resolveDirectory } from '../host';
import type { SeparationResult } from './types';

export interface KeptJob {
  jobId: string;
  manifest: SeparationResult;
}

export interface KeptJobFs {
  readDir(path: string): Promise<{ name: string; isDirectory: boolean }[]>;
  stat(path: string): Promise<{ mtime: number | null }>;
  readTextFile(path: string): Promise<string>;
}

function isManifest(value: unknown): value is SeparationResult {
  const m = value as Partial<SeparationResult> | null;
  return (
    !!m &&
    typeof m.model === 'string' &&
    typeof m.source_name === 'string' &&
    (m.source_path === undefined || typeof m.source_path === 'string') &&
    Array.isArray(m.stems) &&
    m.stems.length > 0 &&
    m.stems.every((s) => typeof s?.key === 'string' && typeof s?.path === 'string')
  );
}

/** The newest finished job in the service's jobs folder, or null. */
export async function newestKeptJob(fs: KeptJobFs = hostFs): Promise<KeptJob | null> {
  let jobs: string;
  let entries: { name: string; isDirectory: boolean }[];
  try {
    jobs = await joinPaths(await resolveDirectory('appCache'), 'stems');
    entries = await fs.readDir(jobs);
  } catch {
    return null; // no job was ever run
  }
  let newest: { jobId: string; path: string; mtime: number } | null = null;
  for (const entry of entries.filter((e) => e.isDirectory)) {
    const path = await joinPaths(jobs, entry.name, 'manifest.json');
    const mtime = await fs.stat(path).then(
      (info) => info.mtime ?? 0,
      () => null,
    );
    if (mtime !== null && (!newest || mtime > newest.mtime))
      newest = { jobId: entry.name, path, mtime };
  }
  if (!newest) return null;
  try {
    const manifest: unknown = JSON.parse(await fs.readTextFile(newest.path));
    return isManifest(manifest) ? { jobId: newest.jobId, manifest } : null;
  } catch {
    return null;
  }
}
