// The record folders of a library kept on disk (projects, sample packs, device backups): one
// folder per record write under the library's app-data root, named "<id>__<uuid>", removed
// without failing the caller, and rescanned for folders the database has lost track of.
import * as z from 'zod';
import {
  createAppDataFolderStore,
  readRecord,
  resolveStoredDir,
  sessionLog,
  type AppDataFolder,
  type AppDataFolderStore,
  errorText,
} from '../core';

/** A record folder's name: the record's id, two underscores, a UUID. */
const RECORD_FOLDER = /^(.+)__[0-9a-f]{8}-[0-9a-f-]{27}$/i;

type LogLevel = 'info' | 'warn' | 'error';

export interface RecordFolderKind {
  /** The library's folder under the app data (one of `LIBRARY_ROOTS`). */
  root: string;
  /** The session-log tag of the library: "[SamplePacks]". */
  tag: string;
  /** What one record is called in the rescan's log line: "pack". */
  noun: string;
  /** How loudly a failed removal or adoption is logged. */
  failureLevel: Exclude<LogLevel, 'info'>;
}

/** What a rescan does with one record-less folder. */
export type OrphanOutcome = 'adopted' | 'left';

export interface OrphanRescan {
  /** The ids that have a record; an adopted folder's id joins them. */
  knownIds: (folder: AppDataFolder) => Promise<Set<string>>;
  /** Folders to pass over although their id has no record. */
  skip?: (name: string) => boolean;
  /** Gives the folder a record again, or removes it, or leaves it. */
  visit: (folder: AppDataFolder, name: string, id: string) => Promise<OrphanOutcome>;
}

export class RecordFolders {
  private store: AppDataFolderStore;

  constructor(private readonly kind: RecordFolderKind) {
    this.store = createAppDataFolderStore(kind.root);
  }

  /** Points the library at another folder handle (tests use one over a fake desktop). */
  setStore(store: AppDataFolderStore): void {
    this.store = store;
  }

  /** The library's folder, or null where there is no app data (a plain browser). */
  folder(): Promise<AppDataFolder | null> {
    return this.store.get();
  }

  log(level: LogLevel, text: string): void {
    sessionLog(level, `${this.kind.tag} ${text}`);
  }

  /** Removes a record's folder; a failure is only logged, so the caller's outcome stands. */
  async remove(dataDir: string | undefined): Promise<void> {
    if (!dataDir) return;
    const folder = await this.folder();
    if (!folder) return;
    try {
      const path = resolveStoredDir(folder.root, dataDir);
      if (await folder.io.exists(path)) await folder.io.remove(path);
    } catch (error) {
      this.log(
        this.kind.failureLevel,
        `Failed to remove spilled folder ${dataDir}: ${errorText(error)}`,
      );
    }
  }

  /**
   * The record folders whose id has no record, in name order, each with its id; none when the
   * library has no folder or it cannot be listed.
   */
  async orphans(
    knownIds: (folder: AppDataFolder) => Promise<Set<string>>,
  ): Promise<{ folder: AppDataFolder; found: Array<{ name: string; id: string }> } | null> {
    const folder = await this.folder();
    if (!folder) return null;
    let names: string[];
    try {
      names = [...(await folder.io.readDir(folder.root))].sort();
    } catch {
      return null;
    }
    const known = await knownIds(folder);
    const found: Array<{ name: string; id: string }> = [];
    for (const name of names) {
      const match = RECORD_FOLDER.exec(name);
      if (match && !known.has(match[1])) found.push({ name, id: match[1] });
    }
    return { folder, found };
  }

  /**
   * Visits every record-less folder once per id: an adopted folder's id counts as known, so a
   * second folder of the same record is left alone. A folder that fails is logged and the
   * rescan goes on. Answers how many folders were adopted.
   */
  async rescan({ knownIds, skip, visit }: OrphanRescan): Promise<number> {
    let known = new Set<string>();
    const listed = await this.orphans(async (folder) => (known = await knownIds(folder)));
    if (!listed) return 0;
    let adopted = 0;
    for (const { name, id } of listed.found) {
      if (known.has(id) || skip?.(name)) continue;
      try {
        if ((await visit(listed.folder, name, id)) === 'adopted') {
          adopted++;
          known.add(id);
        }
      } catch (error) {
        this.log(this.kind.failureLevel, `Could not adopt folder ${name}: ${errorText(error)}`);
      }
    }
    if (adopted > 0) this.log('info', `Rescan adopted ${adopted} orphaned ${this.kind.noun}(s)`);
    return adopted;
  }
}

/**
 * What deleting a record and sweeping folders need of it: its id and its folder. A record
 * damaged in any other field still reads this way, so it can be deleted; one whose id or folder
 * does not fit is refused by name, so no folder is taken for one without a record.
 */
const recordPlaceSchema = z.looseObject({ id: z.string(), dataDir: z.string().optional() });

export type RecordPlace = { id: string; dataDir?: string };

/** The id and folder of a stored record named `record`; its `RecordDamageError` when they do not fit. */
export function readRecordPlace(value: unknown, record: string): RecordPlace {
  const { id, dataDir } = readRecord(recordPlaceSchema, value, record);
  return dataDir === undefined ? { id } : { id, dataDir };
}

/** A fresh folder name for a record: "<id>__<uuid>". */
export const newRecordFolderName = (id: string): string => `${id}__${crypto.randomUUID()}`;
