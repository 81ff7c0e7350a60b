// The library list's pure logic: filtering, paging, ordered selection with shift ranges, the
// stored sort and the texts each row shows.
import { resolveModelFromCandidates, type DeviceModelId } from '../../device';
import { modelLabel } from '../conversion/conversionDialogText';
import { normalizeProjectBpm, type GroupLetter } from '../../project-codec';
import {
  matchesProjectQuery,
  sortProjects,
  DEFAULT_PROJECT_SORT,
  LIBRARY_SORT_KEY,
  type LibraryProjectMetadata,
  type ProjectSort,
} from '../../library';

export const PROJECTS_PER_PAGE = 10;
export const BPM_RANGE = { min: 60, max: 200 } as const;

export interface LibraryFilter {
  tags?: string[];
  bpmRange?: { min: number; max: number };
  activeGroups?: GroupLetter[];
}

/** How many filter keys are on, for the "Filters (n)" button. */
export function activeFilterCount(filter: LibraryFilter): number {
  return Object.values(filter).filter((value) => value !== undefined).length;
}

export function filterProjects(
  projects: readonly LibraryProjectMetadata[],
  query: string,
  filter: LibraryFilter,
  sort: ProjectSort,
): LibraryProjectMetadata[] {
  const needle = query.trim().toLowerCase();
  let list = needle ? projects.filter((p) => matchesProjectQuery(p, needle)) : [...projects];
  if (filter.tags?.length) {
    const wanted = filter.tags;
    list = list.filter((p) => wanted.every((tag) => p.tags.includes(tag)));
  }
  const range = filter.bpmRange;
  if (range && !(range.min <= BPM_RANGE.min && range.max >= BPM_RANGE.max)) {
    list = list.filter((p) => {
      const bpm = normalizeProjectBpm(p.bpm);
      return bpm >= range.min && bpm <= range.max;
    });
  }
  if (filter.activeGroups?.length) {
    const groups = filter.activeGroups;
    list = list.filter((p) => p.groups.some((g) => groups.includes(g.group) && g.assignedPads > 0));
  }
  return sortProjects(list, sort);
}

export function pageOf<T>(list: readonly T[], page: number) {
  const totalPages = Math.max(1, Math.ceil(list.length / PROJECTS_PER_PAGE));
  const safePage = Math.min(Math.max(1, page), totalPages);
  const first = (safePage - 1) * PROJECTS_PER_PAGE;
  return { totalPages, safePage, first, items: list.slice(first, first + PROJECTS_PER_PAGE) };
}

export interface SelectionState {
  ids: string[];
  lastIndex: number | null;
}

export interface RowClick {
  index: number;
  toggle: boolean;
  range: boolean;
}

/**
 * A click on the row at `index` (its position in the filtered list, counted across pages).
 * Toggling keeps the order of selection; a range adds the rows between the last click and
 * this one in list order.
 */
export function applyRowClick(
  state: SelectionState,
  list: readonly { id: string }[],
  click: RowClick,
): SelectionState {
  const id = list[click.index]?.id;
  if (!id) return state;
  if (click.range && state.lastIndex !== null) {
    const from = Math.min(state.lastIndex, click.index);
    const to = Math.max(state.lastIndex, click.index);
    const ids = [...state.ids];
    for (const row of list.slice(from, to + 1)) if (!ids.includes(row.id)) ids.push(row.id);
    return { ids, lastIndex: click.index };
  }
  if (!click.toggle) return state;
  const ids = state.ids.includes(id) ? state.ids.filter((x) => x !== id) : [...state.ids, id];
  return { ids, lastIndex: click.index };
}

export function toggleAll(state: SelectionState, list: readonly { id: string }[]): SelectionState {
  const all = list.length > 0 && list.every((p) => state.ids.includes(p.id));
  return { ids: all ? [] : list.map((p) => p.id), lastIndex: state.lastIndex };
}

/** The arrow a column heading shows when the list is sorted by it. */
export function sortMark(sort: ProjectSort, field: ProjectSort['field']): string {
  if (sort.field !== field) return '';
  return sort.direction === 'asc' ? ' ↑' : ' ↓';
}

/** Clicking a row's tag narrows the list to it too; the same filter when it already does. */
export function addTagFilter(filter: LibraryFilter, tag: string): LibraryFilter {
  const tags = filter.tags ?? [];
  return tags.includes(tag) ? filter : { ...filter, tags: [...tags, tag] };
}

/** The header box of the table: ticked when every listed project is selected, mixed when some. */
export function selectAllState(
  listed: readonly { id: string }[],
  selected: readonly string[],
): { allSelected: boolean; someSelected: boolean } {
  const allSelected = listed.length > 0 && listed.every((p) => selected.includes(p.id));
  return { allSelected, someSelected: selected.length > 0 && !allSelected };
}

/** Clicking a column header: the same field flips to descending, another starts ascending. */
export function nextSort(current: ProjectSort, field: ProjectSort['field']): ProjectSort {
  if (current.field === field && current.direction === 'asc') return { field, direction: 'desc' };
  return { field, direction: 'asc' };
}

export function readStoredSort(storage: Pick<Storage, 'getItem'> = localStorage): ProjectSort {
  try {
    const stored = JSON.parse(storage.getItem(LIBRARY_SORT_KEY) ?? 'null') as ProjectSort | null;
    if (stored?.field && stored.direction)
      return { field: stored.field, direction: stored.direction };
  } catch {
    // an unreadable value means the default
  }
  return DEFAULT_PROJECT_SORT;
}

export function storeSort(sort: ProjectSort, storage: Pick<Storage, 'setItem'> = localStorage) {
  try {
    storage.setItem(LIBRARY_SORT_KEY, JSON.stringify(sort));
  } catch {
    // storage full or blocked: the sort still applies for this visit
  }
}

export const SORT_CHOICES: Array<{ label: string; sort: ProjectSort }> = [
  { label: 'Recently Modified', sort: { field: 'modifiedAt', direction: 'desc' } },
  { label: 'Oldest Modified', sort: { field: 'modifiedAt', direction: 'asc' } },
  { label: 'Recently Created', sort: { field: 'createdAt', direction: 'desc' } },
  { label: 'Oldest Created', sort: { field: 'createdAt', direction: 'asc' } },
  { label: 'Name (A-Z)', sort: { field: 'name', direction: 'asc' } },
  { label: 'Name (Z-A)', sort: { field: 'name', direction: 'desc' } },
  { label: 'BPM (Low-High)', sort: { field: 'bpm', direction: 'asc' } },
  { label: 'BPM (High-Low)', sort: { field: 'bpm', direction: 'desc' } },
];

export const plural = (count: number, word: string) => `${word}${count === 1 ? '' : 's'}`;

/** The model a record came from: its field, else a tag naming a model. */
export function recordModel(
  record: Pick<LibraryProjectMetadata, 'sourceDeviceModel' | 'tags'>,
): DeviceModelId | null {
  return record.sourceDeviceModel ?? resolveModelFromCandidates(null, record.tags);
}

/** Which device to connect before a push: the project's own model where the project records it. */
export function connectFirstText(
  record: Pick<LibraryProjectMetadata, 'sourceDeviceModel' | 'tags'>,
): string {
  const model = recordModel(record);
  return `Please connect an ${model ? modelLabel(model) : 'EP'} device before pushing projects.`;
}

export function formatBpm(bpm: number | null | undefined): string {
  const value = normalizeProjectBpm(bpm);
  return Number.isInteger(value) ? String(value) : value.toFixed(1);
}

export const assignedPadCount = (record: Pick<LibraryProjectMetadata, 'groups'>) =>
  record.groups.reduce((sum, g) => sum + g.assignedPads, 0);

export function modifiedAgo(modifiedAt: number, now = Date.now()): string {
  const minutes = Math.floor((now - modifiedAt) / 60_000);
  if (minutes >= 1440) return `${Math.floor(minutes / 1440)}d ago`;
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ago`;
  if (minutes >= 1) return `${minutes}m ago`;
  return 'Just now';
}

/** "3 pads across 2 groups", or "1 pad assigned across 1 group" with `assigned`. */
export function padsAcrossGroups(
  record: Pick<LibraryProjectMetadata, 'groups'>,
  assigned = false,
): string {
  const pads = assignedPadCount(record);
  const groups = record.groups.filter((g) => g.assignedPads > 0).length;
  return `${pads} ${plural(pads, 'pad')}${assigned ? ' assigned' : ''} across ${groups} ${plural(groups, 'group')}`;
}

export function rowHelpText(record: LibraryProjectMetadata): string {
  let text = `${formatBpm(record.bpm)} BPM • ${padsAcrossGroups(record)}`;
  const model = recordModel(record);
  if (model) text += ` • ${model}`;
  if (record.sourceSlot) text += ` • From ${record.sourceSlot}`;
  return text;
}

/** Tags shown as badges: a tag naming the shown model is not repeated. */
export function badgeTags(record: Pick<LibraryProjectMetadata, 'sourceDeviceModel' | 'tags'>) {
  const model = recordModel(record);
  if (!model) return record.tags;
  return record.tags.filter((tag) => resolveModelFromCandidates(null, [tag]) !== model);
}

/** Tags added to each record (no repeats, order kept) or removed from it. */
export function editTags(current: readonly string[], tags: readonly string[], add: boolean) {
  if (!add) return current.filter((tag) => !tags.includes(tag));
  const out = [...current];
  for (const tag of tags) if (!out.includes(tag)) out.push(tag);
  return out;
}
