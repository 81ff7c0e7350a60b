// The library's sort: names by locale, tempos as the player reads them, times numerically.
import { normalizeProjectBpm } from '../../project-codec';
import type { ProjectSort } from './libraryTypes';

interface Sortable {
  name: string;
  bpm?: number | null;
  createdAt: number;
  modifiedAt: number;
}

export function sortProjects<T extends Sortable>(records: readonly T[], sort: ProjectSort): T[] {
  const copy = [...records];
  const compare: Record<string, (a: T, b: T) => number> = {
    name: (a, b) => a.name.localeCompare(b.name),
    bpm: (a, b) => normalizeProjectBpm(a.bpm) - normalizeProjectBpm(b.bpm),
    createdAt: (a, b) => a.createdAt - b.createdAt,
    modifiedAt: (a, b) => a.modifiedAt - b.modifiedAt,
  };
  const byField = compare[sort.field];
  if (!byField) return copy;
  copy.sort(byField);
  return sort.direction === 'desc' ? copy.reverse() : copy;
}
