// The Project Library screen: header, filters, the selection bar, the table, paging and the
// open action's dialog, each in its own component.
import {
  Alert,
  Button,
  Group,
  Loader,
  Pagination,
  Stack,
  Text,
  Title,
  VisuallyHidden,
  useComputedColorScheme,
} from '@mantine/core';
import { useRef, useState, type MouseEvent } from 'react';
import {
  appAnalytics,
  isFeatureDisabled,
  isFeatureHidden,
  RecordsLeftOut,
  SelectModeToggle,
  useTourAction,
  velloranNetworkRoute,
} from '../../core';
import type { ConversionDevice } from '../conversion/ConvertProjectModal';
import { LibraryActionDialog } from './LibraryActionDialog';
import { LibraryFilterBar } from './LibraryFilterBar';
import { plural, PROJECTS_PER_PAGE, selectAllState } from './libraryListing';
import { ProjectTable } from './ProjectTable';
import type { PushAction } from './PushProjectModal';
import { SelectionBar } from './SelectionBar';
import type { LibraryDevice, ProjectLibraryActions } from './useProjectLibraryActions';
import type { ProjectLibraryState } from './useProjectLibrary';

export interface ProjectLibraryViewProps {
  list: ProjectLibraryState;
  actions: ProjectLibraryActions;
  device: LibraryDevice | null;
  /** Why the device offers nothing to pull although one is shown (the demo device). */
  deviceNote?: string | null;
  conversionDevice: ConversionDevice | null;
  onPush: PushAction;
  onView?: (projectId: string) => void;
}

export function ProjectLibraryView({
  list,
  actions,
  device,
  deviceNote = null,
  conversionDevice,
  onPush,
  onView,
}: ProjectLibraryViewProps) {
  const [selectMode, setSelectMode] = useState(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const { setDialog } = actions;
  const selected = list.selectedProjectIds;
  const showChecks = selectMode || selected.length > 0;
  const sharingOffered =
    !isFeatureDisabled(velloranNetworkRoute.path) && !isFeatureHidden(velloranNetworkRoute.path);
  const first = list.paginatedProjects[0];
  // The toolkit's light and outline badge texts are too pale on white in the light scheme.
  const light = useComputedColorScheme('light') === 'light';

  useTourAction('project-library.open-context-menu', () => first && setMenuFor(first.id));
  useTourAction('project-library.close-context-menu', () => setMenuFor(null));

  const onRowClick = (event: MouseEvent, index: number, id: string) => {
    const toggle = event.ctrlKey || event.metaKey || (selectMode && !event.shiftKey);
    if (event.shiftKey || toggle) {
      list.clickRow({ index, toggle, range: event.shiftKey });
      return;
    }
    void appAnalytics.track('project_opened', {});
    onView?.(id);
  };

  const empty = list.projects.length === 0;
  const lastShown = Math.min(list.firstIndex + PROJECTS_PER_PAGE, list.filteredProjects.length);

  return (
    <Stack p="md" gap="md">
      <Group justify="space-between" wrap="wrap">
        <div>
          <Title order={1} size="h2">
            Project Library
          </Title>
          <Text size="sm" c="dimmed">
            {list.projects.length} {plural(list.projects.length, 'project')}
          </Text>
          {deviceNote && (
            <Text size="sm" c="dimmed" maw={520} data-testid="library-device-note">
              {deviceNote}
            </Text>
          )}
        </div>
        <Group gap="sm">
          <span data-tour="project-library.select">
            <SelectModeToggle
              active={selectMode}
              onToggle={() => {
                if (selectMode) list.clearSelection();
                setSelectMode(!selectMode);
              }}
            />
          </span>
          <Button
            variant="default"
            disabled={!device}
            onClick={() => setDialog({ kind: 'pull' })}
            data-tour="project-library.pull"
          >
            Pull from Device
          </Button>
          <Button
            onClick={() => void actions.chooseImport(() => fileInput.current?.click())}
            data-tour="project-library.import"
          >
            Import
          </Button>
          <input
            ref={fileInput}
            type="file"
            accept=".tar,.pak,.ppak"
            hidden
            aria-label="Project file to import"
            onChange={(e) => {
              const file = e.currentTarget.files?.[0];
              e.currentTarget.value = '';
              if (file) setDialog({ kind: 'import', file });
            }}
          />
        </Group>
      </Group>
      <VisuallyHidden aria-live="polite" role="status">
        {list.statusMessage}
      </VisuallyHidden>
      {list.error && (
        <Alert
          color="red"
          title="Error"
          withCloseButton
          closeButtonLabel="Dismiss error"
          onClose={() => list.setError(null)}
        >
          {list.error}
        </Alert>
      )}
      <RecordsLeftOut records={list.damagedRecords.map((text) => ({ key: text, text }))} />
      <LibraryFilterBar
        query={list.searchQuery}
        onQuery={list.setSearchQuery}
        sort={list.sort}
        onSort={list.setSort}
        filter={list.filter}
        onFilter={list.setFilter}
        availableTags={list.availableTags}
      />
      {selected.length > 0 && <SelectionBar list={list} actions={actions} />}
      {list.loading ? (
        <Group justify="center" p="xl">
          <Loader aria-label="Loading projects" />
        </Group>
      ) : list.filteredProjects.length === 0 ? (
        <Text c="dimmed" ta="center" p="xl">
          {empty
            ? 'No projects yet. Import a project file, or pull one from your device.'
            : 'No projects match your search or filters.'}
        </Text>
      ) : (
        <ProjectTable
          list={list}
          actions={actions}
          showChecks={showChecks}
          {...selectAllState(list.filteredProjects, selected)}
          menuFor={menuFor}
          onMenuFor={setMenuFor}
          onRowClick={onRowClick}
          onView={onView}
          sharingOffered={sharingOffered}
          light={light}
        />
      )}
      {list.totalPages > 1 && (
        <Group justify="space-between">
          <Text size="sm" c="dimmed">
            {list.firstIndex + 1}–{lastShown} of {list.filteredProjects.length}
          </Text>
          <Pagination
            total={list.totalPages}
            value={list.safePage}
            onChange={list.setCurrentPage}
            getControlProps={(control) => ({ 'aria-label': `${control} page` })}
          />
        </Group>
      )}

      <LibraryActionDialog
        list={list}
        actions={actions}
        device={device}
        conversionDevice={conversionDevice}
        onPush={onPush}
      />
    </Stack>
  );
}
