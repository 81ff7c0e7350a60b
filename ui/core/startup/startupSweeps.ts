// Start-up sweeps: what a program killed mid-write leaves behind is removed or adopted once at
// start. Built in: the writes the host found cut short (it removes their temporaries wherever
// they lie, before the page starts, and says which files they were for), and the temporary
// files of the host's atomic writes ("." + name + ".tw-" + six characters) and of earlier
// versions' streamed library writes (name + ".partial"), beside the file they were to
// replace, under the library folders (the program's own; nothing outside them is swept). Libraries register their own sweeps (a pack import cut off
// part-way, folders written before their record). Each sweep answers a line for the user
// when it found something.
import {
  hostFs,
  isDesktopHost,
  resolveDirectory,
  takeInterruptedWrites,
  takeWriteJournalRefusal,
  type InterruptedWrite,
} from '../../host';
import { LIBRARY_ROOTS, joinPath, libraryWriteQueue } from '../files/libraryStorage';
import { sessionLog } from '../diagnostics/sessionLog';
import { errorText } from '../diagnostics/errors';

export type StartupSweep = () => Promise<string | null>;

const sweeps = new Map<string, StartupSweep>();

export function registerStartupSweep(name: string, sweep: StartupSweep): void {
  sweeps.set(name, sweep);
}

/** A temporary file the host's atomic write leaves when it is killed before its rename. */
export const ATOMIC_TEMP_NAME = /^\..+\.tw-[A-Za-z0-9]{6}$/;

/** The file an earlier version's library write streamed into before moving it into place. */
export const STREAMED_TEMP_NAME = /^.+\.partial$/;

/** Left behind by a write that never reached its rename. */
export const isWriteLeftover = (name: string) =>
  ATOMIC_TEMP_NAME.test(name) || STREAMED_TEMP_NAME.test(name);

/** Library folders hold records one or two folders deep; the walk goes no further. */
const SWEEP_DEPTH = 3;

async function removeTempFiles(dir: string, depth: number): Promise<number> {
  let entries: Awaited<ReturnType<typeof hostFs.readDir>>;
  try {
    entries = await hostFs.readDir(dir);
  } catch {
    return 0; // a library that was never written has no folder
  }
  let removed = 0;
  for (const entry of entries) {
    const path = joinPath(dir, entry.name);
    if (entry.isDirectory) {
      if (depth > 1) removed += await removeTempFiles(path, depth - 1);
    } else if (isWriteLeftover(entry.name)) {
      try {
        await hostFs.remove(path);
        removed++;
      } catch (error) {
        sessionLog('warn', `[StartupSweep] Could not remove ${entry.name}: ${errorText(error)}`);
      }
    }
  }
  return removed;
}

/** Removes the leftovers of interrupted atomic writes; answers how many went. */
export async function sweepAtomicWriteLeftovers(): Promise<number> {
  if (!isDesktopHost()) return 0;
  const appData = await resolveDirectory('appData');
  let removed = 0;
  for (const root of Object.values(LIBRARY_ROOTS))
    removed += await removeTempFiles(joinPath(appData, root), SWEEP_DEPTH);
  if (removed > 0)
    sessionLog('info', `[StartupSweep] Removed ${removed} temporary file(s) of unfinished writes`);
  return removed;
}

const lastSeparator = (path: string) => Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
const fileName = (path: string) => path.slice(lastSeparator(path) + 1) || path;
const folderOf = (path: string) => path.slice(0, lastSeparator(path)) || '/';

/** The line telling the user which saves the last run did not finish; null for none. */
export function interruptedWritesLine(writes: InterruptedWrite[]): string | null {
  if (writes.length === 0) return null;
  // Several saves of one file are one file to the user.
  const files = new Map<string, InterruptedWrite>();
  for (const write of writes) {
    const seen = files.get(write.target);
    files.set(write.target, { ...write, targetExists: write.targetExists || !!seen?.targetExists });
  }
  const distinct = [...files.values()];
  const copies = writes.length === 1 ? 'the unfinished copy was' : 'the unfinished copies were';
  if (distinct.length === 1) {
    const [write] = distinct;
    const where = `${fileName(write.target)} (in ${folderOf(write.target)})`;
    return write.targetExists
      ? `Tamblewick was closed while saving ${where}, so it keeps what it held before; ${copies} removed.`
      : `Tamblewick was closed while saving ${where}, so it was never saved; ${copies} removed.`;
  }
  // Files of one name in different folders are told apart by their whole paths.
  const names = distinct.slice(0, 3).map((w) => fileName(w.target));
  const shown = names.map((name, i) =>
    names.indexOf(name) === names.lastIndexOf(name) ? name : distinct[i].target,
  );
  const more = distinct.length > 3 ? ` and ${distinct.length - 3} more` : '';
  return `Tamblewick was closed while saving ${distinct.length} files (${shown.join(', ')}${more}), so each keeps what it held before (a new one was never saved); the unfinished copies were removed.`;
}

async function describeInterruptedWrites(): Promise<string | null> {
  if (!isDesktopHost()) return null;
  return interruptedWritesLine(await takeInterruptedWrites());
}

/** The host's line when it keeps no record of saves under way this run; null otherwise. */
async function describeJournalRefusal(): Promise<string | null> {
  if (!isDesktopHost()) return null;
  return takeWriteJournalRefusal();
}

let started: Promise<string[]> | null = null;

/**
 * Runs every sweep once per run and answers the lines for the user. The temporary-file sweep
 * is a task of the library write queue, so no library write runs beside it; a library's own
 * sweep queues its writes itself. A failing sweep is logged and skipped.
 */
export function runStartupSweeps(): Promise<string[]> {
  started ??= (async () => {
    const lines: string[] = [];
    try {
      const line = await describeJournalRefusal();
      if (line) lines.push(line);
    } catch (error) {
      sessionLog('warn', `[StartupSweep] Write journal: ${errorText(error)}`);
    }
    try {
      const line = await describeInterruptedWrites();
      if (line) lines.push(line);
    } catch (error) {
      sessionLog('warn', `[StartupSweep] Unfinished writes: ${String(error)}`);
    }
    try {
      await libraryWriteQueue.run(sweepAtomicWriteLeftovers);
    } catch (error) {
      sessionLog('warn', `[StartupSweep] Temporary files: ${String(error)}`);
    }
    for (const [name, sweep] of sweeps) {
      try {
        const line = await sweep();
        if (line) lines.push(line);
      } catch (error) {
        sessionLog('warn', `[StartupSweep] ${name}: ${errorText(error)}`);
      }
    }
    return lines;
  })();
  return started;
}

export function resetStartupSweepsForTests(): void {
  started = null;
  sweeps.clear();
}
