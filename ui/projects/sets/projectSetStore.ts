// Project sets: ordered lists of up to nine library projects, kept in the library database.
// Deleting a set never touches the projects it names. A stored set is read through its schema:
// one that does not fit is damage named by its key and field.
import * as z from 'zod';
import { logEvent, readRecord, sessionLog } from '../../core';
import { openLibraryDatabase } from '../../library';

export const PROJECT_SETS_STORE = 'project_sets';
export const MAX_SET_PROJECTS = 9;

export const projectSetSchema = z.object({
  id: z.string(),
  name: z.string(),
  projectIds: z.array(z.string()).max(MAX_SET_PROJECTS, {
    error: `a list of at most ${MAX_SET_PROJECTS} projects`,
  }),
  createdAt: z.number(),
  modifiedAt: z.number(),
  description: z.string().optional(),
});

export type ProjectSet = z.output<typeof projectSetSchema>;

/** How many members a set lists, whatever else in it fits. */
const setMembers = z.looseObject({ projectIds: z.array(z.unknown()) });

const readStoredSet = (value: unknown, key: IDBValidKey): ProjectSet =>
  readRecord(projectSetSchema, value, `The stored project set ${String(key)}`);

export const setsLog = (level: 'info' | 'warn' | 'error', text: string) =>
  sessionLog(level, `[ProjectSets] ${text}`);

/** Trimmed, no blanks, no repeats (the first stays), at most nine. */
export function normalizeSetMembers(ids: readonly string[]): string[] {
  const out: string[] = [];
  for (const raw of ids) {
    const id = raw.trim();
    if (!id || out.includes(id)) continue;
    out.push(id);
    if (out.length === MAX_SET_PROJECTS) break;
  }
  return out;
}

export async function createProjectSet(fields: {
  name: string;
  projectIds?: string[];
  description?: string;
}): Promise<ProjectSet> {
  const now = Date.now();
  const set: ProjectSet = {
    id: crypto.randomUUID(),
    name: fields.name,
    projectIds: normalizeSetMembers(fields.projectIds ?? []),
    createdAt: now,
    modifiedAt: now,
    ...(fields.description !== undefined ? { description: fields.description } : {}),
  };
  const db = await openLibraryDatabase();
  await db.add(PROJECT_SETS_STORE, set);
  setsLog('info', `Created set ${set.id} (${set.projectIds.length} projects)`);
  void logEvent('project_set_created', { setId: set.id, projectCount: set.projectIds.length });
  return set;
}

export async function getProjectSet(id: string): Promise<ProjectSet | null> {
  const db = await openLibraryDatabase();
  const stored: unknown = await db.get(PROJECT_SETS_STORE, id);
  return stored === undefined ? null : readStoredSet(stored, id);
}

export async function listProjectSets(): Promise<ProjectSet[]> {
  const db = await openLibraryDatabase();
  const keys = await db.getAllKeys(PROJECT_SETS_STORE);
  const sets: ProjectSet[] = [];
  for (const key of keys) {
    const stored: unknown = await db.get(PROJECT_SETS_STORE, key);
    if (stored !== undefined) sets.push(readStoredSet(stored, key));
  }
  return sets.sort((a, b) => b.modifiedAt - a.modifiedAt);
}

export async function updateProjectSet(
  id: string,
  patch: Partial<Omit<ProjectSet, 'id' | 'createdAt'>>,
): Promise<void> {
  const db = await openLibraryDatabase();
  const tx = db.transaction(PROJECT_SETS_STORE, 'readwrite');
  const found: unknown = await tx.store.get(id);
  const current = found === undefined ? undefined : readStoredSet(found, id);
  if (!current) {
    tx.abort();
    await tx.done.catch(() => undefined);
    throw new Error(`Project set with id ${id} not found`);
  }
  const next: ProjectSet = {
    ...current,
    ...patch,
    id: current.id,
    createdAt: current.createdAt,
    modifiedAt: Date.now(),
    projectIds: patch.projectIds ? normalizeSetMembers(patch.projectIds) : current.projectIds,
  };
  await tx.store.put(next);
  await tx.done;
  setsLog('info', `Updated set ${id}`);
}

export async function deleteProjectSet(id: string): Promise<void> {
  const db = await openLibraryDatabase();
  const tx = db.transaction(PROJECT_SETS_STORE, 'readwrite');
  // Only its member count is told: a set damaged elsewhere can still be deleted.
  const current: unknown = await tx.store.get(id);
  await tx.store.delete(id);
  await tx.done;
  void logEvent('project_set_deleted', {
    setId: id,
    projectCount: setMembers.safeParse(current).data?.projectIds.length ?? 0,
  });
  setsLog('info', `Deleted set ${id}`);
}
