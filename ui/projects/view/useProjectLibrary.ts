// The library screen's list state: the records, the search and filters, the stored sort, the
// page and the ordered selection.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { appAnalytics, sessionLog } from '../../core';
import {
  getAllTags,
  listProjects,
  type LibraryProjectMetadata,
  type ProjectSort,
} from '../../library';
import {
  applyRowClick,
  filterProjects,
  pageOf,
  readStoredSort,
  storeSort,
  toggleAll,
  type LibraryFilter,
  type RowClick,
  type SelectionState,
} from './libraryListing';

const NO_SELECTION: SelectionState = { ids: [], lastIndex: null };

export function useProjectLibrary() {
  const [projects, setProjects] = useState<LibraryProjectMetadata[]>([]);
  const [availableTags, setAvailableTags] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // Records that do not fit their schema: left out of the list and named.
  const [damagedRecords, setDamagedRecords] = useState<string[]>([]);
  const [statusMessage, setStatusMessage] = useState('');
  const [searchQuery, setSearchQuery] = useState('');
  const [filter, setFilter] = useState<LibraryFilter>({});
  const [sort, setSortState] = useState<ProjectSort>(() => readStoredSort());
  const [selection, setSelection] = useState<SelectionState>(NO_SELECTION);
  const opened = useRef(false);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const reload = useCallback(async () => {
    try {
      const damaged: string[] = [];
      const list = (await listProjects(readStoredSort(), true, {
        onDamaged: (damage) => damaged.push(damage.message),
      })) as LibraryProjectMetadata[];
      setProjects(list);
      setDamagedRecords(damaged);
      setAvailableTags(await getAllTags());
      setError(null);
      if (!opened.current) {
        opened.current = true;
        void appAnalytics.track('project_library_opened', { project_count: list.length });
      }
    } catch (failure) {
      sessionLog('error', `[ProjectLibrary] Load failed: ${String(failure)}`);
      setError('Failed to load projects. Please try again.');
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    // the first load of the screen; reload's state changes land after its awaits
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void reload();
  }, [reload]);

  useEffect(
    () => () => {
      if (statusTimer.current) clearTimeout(statusTimer.current);
    },
    [],
  );

  const filteredProjects = useMemo(
    () => filterProjects(projects, searchQuery, filter, sort),
    [projects, searchQuery, filter, sort],
  );
  // Any change of the list (records, query, filter or sort) starts again at page 1.
  const [paging, setPaging] = useState({ page: 1, list: filteredProjects });
  const currentPage = paging.list === filteredProjects ? paging.page : 1;
  const setCurrentPage = useCallback(
    (page: number) => setPaging({ page, list: filteredProjects }),
    [filteredProjects],
  );
  const page = pageOf(filteredProjects, currentPage);

  const setSort = useCallback((next: ProjectSort) => {
    setSortState(next);
    storeSort(next);
  }, []);

  const announce = useCallback((text: string) => {
    setStatusMessage(text);
    if (statusTimer.current) clearTimeout(statusTimer.current);
    statusTimer.current = setTimeout(() => setStatusMessage(''), 3000);
  }, []);

  const clickRow = useCallback(
    (click: RowClick) => setSelection((state) => applyRowClick(state, filteredProjects, click)),
    [filteredProjects],
  );

  return {
    projects,
    filteredProjects,
    paginatedProjects: page.items,
    firstIndex: page.first,
    currentPage,
    setCurrentPage,
    totalPages: page.totalPages,
    safePage: page.safePage,
    searchQuery,
    setSearchQuery,
    filter,
    setFilter,
    sort,
    setSort,
    selectedProjectIds: selection.ids,
    clickRow,
    selectAll: () => setSelection((state) => toggleAll(state, filteredProjects)),
    clearSelection: () => setSelection(NO_SELECTION),
    availableTags,
    loading,
    error,
    setError,
    damagedRecords,
    statusMessage,
    announce,
    reload,
  };
}

export type ProjectLibraryState = ReturnType<typeof useProjectLibrary>;
