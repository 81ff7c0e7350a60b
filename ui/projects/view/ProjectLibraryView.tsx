// The Project Library screen: header, filters, selection bar, the table with its row menu,
// paging and every dialog of the library's actions.
import {
  ActionIcon,
  Alert,
  Badge,
  Button,
  Checkbox,
  Group,
  Loader,
  Menu,
  Pagination,
  Stack,
  Table,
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
  isPhone,
  RecordsLeftOut,
  SelectModeToggle,
  useTourAction,
  velloranNetworkRoute,
} from '../../core';
import { ConvertProjectModal, type ConversionDevice } from '../conversion/ConvertProjectModal';
import type { ProjectSort } from '../../library';
import { MAX_SET_PROJECTS } from '../sets/projectSetStore';
import { ShareProjectModal } from '../sharing/ShareProjectModal';
import { ExplainedButton } from './ExplainedButton';
import { LibraryFilterBar } from './LibraryFilterBar';
import {
  BulkTagsDialog,
  CreateSetDialog,
  DeleteDialog,
  EditTagsDialog,
  ImportDialog,
  PullDialog,
  RenameDialog,
} from './LibraryDialogs';
import {
  assignedPadCount,
  badgeTags,
  formatBpm,
  modifiedAgo,
  nextSort,
  plural,
  PROJECTS_PER_PAGE,
  recordModel,
  rowHelpText,
} from './libraryListing';
import { modelBadgeColor } from '../../device';
import { PushProjectModal, type PushAction } from './PushProjectModal';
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

const SORT_HEADERS: Array<{ field: ProjectSort['field']; label: string }> = [
  { field: 'name', label: 'Name' },
  { field: 'bpm', label: 'BPM' },
];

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
  const { dialog, setDialog, close } = actions;
  const selected = list.selectedProjectIds;
  const showChecks = selectMode || selected.length > 0;
  const sharingOffered =
    !isFeatureDisabled(velloranNetworkRoute.path) && !isFeatureHidden(velloranNetworkRoute.path);
  const first = list.paginatedProjects[0];
  // The toolkit's light and outline badge texts are too pale on white in the light scheme.
  const light = useComputedColorScheme('light') === 'light';
  const tagText = light ? 'var(--mantine-primary-color-9)' : undefined;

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

  const allSelected =
    list.filteredProjects.length > 0 && list.filteredProjects.every((p) => selected.includes(p.id));
  const someSelected = selected.length > 0 && !allSelected;
  const empty = list.projects.length === 0;
  const lastShown = Math.min(list.firstIndex + PROJECTS_PER_PAGE, list.filteredProjects.length);
  const tooMany = selected.length > MAX_SET_PROJECTS;
  const selectedRecords = list.projects.filter((p) => selected.includes(p.id));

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
      {selected.length > 0 && (
        <Group justify="space-between" wrap="wrap">
          <Text size="sm" fw={500}>
            {selected.length} {plural(selected.length, 'project')} selected
          </Text>
          <Group gap="xs">
            <Button size="xs" variant="subtle" onClick={list.clearSelection}>
              Clear Selection
            </Button>
            <ExplainedButton
              size="xs"
              variant="light"
              reason={
                tooMany
                  ? `A set holds at most ${MAX_SET_PROJECTS} projects. Select ${MAX_SET_PROJECTS} or fewer.`
                  : null
              }
              onClick={() => setDialog({ kind: 'createSet', ids: [...selected] })}
            >
              Create Set from Selected
            </ExplainedButton>
            <Button
              size="xs"
              variant="light"
              onClick={() => setDialog({ kind: 'bulkTags', ids: [...selected] })}
            >
              Edit Tags
            </Button>
            <Button
              size="xs"
              color="red"
              variant="light"
              onClick={() => setDialog({ kind: 'delete', projects: selectedRecords })}
            >
              Delete Selected
            </Button>
          </Group>
        </Group>
      )}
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
        <Table highlightOnHover striped={false} verticalSpacing="xs">
          <Table.Thead>
            <Table.Tr>
              {showChecks && (
                <Table.Th w={40}>
                  <Checkbox
                    aria-label="Select all"
                    checked={allSelected}
                    indeterminate={someSelected}
                    onChange={list.selectAll}
                  />
                </Table.Th>
              )}
              {SORT_HEADERS.filter((h) => !isPhone || h.field === 'name').map((h) => (
                <Table.Th key={h.field}>
                  <Button
                    variant="subtle"
                    size="compact-sm"
                    onClick={() => list.setSort(nextSort(list.sort, h.field))}
                  >
                    {h.label}
                    {list.sort.field === h.field
                      ? list.sort.direction === 'asc'
                        ? ' ↑'
                        : ' ↓'
                      : ''}
                  </Button>
                </Table.Th>
              ))}
              {!isPhone && <Table.Th>Pads</Table.Th>}
              {!isPhone && (
                <Table.Th>
                  <Button
                    variant="subtle"
                    size="compact-sm"
                    onClick={() => list.setSort(nextSort(list.sort, 'modifiedAt'))}
                  >
                    Modified
                    {list.sort.field === 'modifiedAt'
                      ? list.sort.direction === 'asc'
                        ? ' ↑'
                        : ' ↓'
                      : ''}
                  </Button>
                </Table.Th>
              )}
              <Table.Th w={48}>
                <VisuallyHidden>Actions</VisuallyHidden>
              </Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {list.paginatedProjects.map((project, pageIndex) => {
              const index = list.firstIndex + pageIndex;
              const model = recordModel(project);
              const isSelected = selected.includes(project.id);
              return (
                <Table.Tr
                  key={project.id}
                  title={rowHelpText(project)}
                  bg={isSelected ? 'var(--mantine-primary-color-light)' : undefined}
                  style={{ cursor: 'pointer' }}
                  onClick={(e) => onRowClick(e, index, project.id)}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    setMenuFor(project.id);
                  }}
                >
                  {showChecks && (
                    <Table.Td onClick={(e) => e.stopPropagation()}>
                      <Checkbox
                        aria-label={`Select ${project.name}`}
                        checked={isSelected}
                        onChange={() => list.clickRow({ index, toggle: true, range: false })}
                      />
                    </Table.Td>
                  )}
                  <Table.Td>
                    <Group gap={6} wrap="wrap">
                      <Text size="sm" fw={500}>
                        {project.name}
                      </Text>
                      {model && (
                        <Badge size="xs" color={modelBadgeColor(model)}>
                          {model}
                        </Badge>
                      )}
                      {project.sourceSlot && (
                        <Badge size="xs" variant="outline" color={light ? 'gray.7' : 'gray'}>
                          {project.sourceSlot}
                        </Badge>
                      )}
                      {badgeTags(project).map((tag) => (
                        <Badge
                          key={tag}
                          size="xs"
                          variant="light"
                          c={tagText}
                          component="button"
                          style={{ cursor: 'pointer' }}
                          onClick={(e: MouseEvent) => {
                            e.stopPropagation();
                            const tags = list.filter.tags ?? [];
                            if (!tags.includes(tag))
                              list.setFilter({ ...list.filter, tags: [...tags, tag] });
                          }}
                        >
                          {tag}
                        </Badge>
                      ))}
                    </Group>
                  </Table.Td>
                  {!isPhone && <Table.Td>{formatBpm(project.bpm)}</Table.Td>}
                  {!isPhone && <Table.Td>{assignedPadCount(project)}</Table.Td>}
                  {!isPhone && <Table.Td>{modifiedAgo(project.modifiedAt)}</Table.Td>}
                  <Table.Td onClick={(e) => e.stopPropagation()}>
                    <Menu
                      opened={menuFor === project.id}
                      onChange={(open) => setMenuFor(open ? project.id : null)}
                      position="bottom-end"
                      withinPortal
                    >
                      <Menu.Target>
                        <ActionIcon
                          variant="subtle"
                          aria-label={`Actions for ${project.name}`}
                          data-tour={pageIndex === 0 ? 'project-library.context-menu' : undefined}
                        >
                          ⋯
                        </ActionIcon>
                      </Menu.Target>
                      <Menu.Dropdown>
                        {onView && (
                          <Menu.Item onClick={() => onView(project.id)}>View Project</Menu.Item>
                        )}
                        <Menu.Item onClick={() => setDialog({ kind: 'rename', project })}>
                          Rename
                        </Menu.Item>
                        <Menu.Item onClick={() => setDialog({ kind: 'tags', project })}>
                          Edit Tags
                        </Menu.Item>
                        <Menu.Item onClick={() => void actions.duplicate(project)}>
                          Duplicate
                        </Menu.Item>
                        <Menu.Item onClick={() => setDialog({ kind: 'convert', project })}>
                          Convert for Device...
                        </Menu.Item>
                        <Menu.Item onClick={() => void actions.exportBackup(project)}>
                          Export as Backup
                        </Menu.Item>
                        <Menu.Item onClick={() => setDialog({ kind: 'push', project })}>
                          Restore to Device
                        </Menu.Item>
                        {sharingOffered && (
                          <Menu.Item onClick={() => setDialog({ kind: 'share', project })}>
                            Share on Velloran
                          </Menu.Item>
                        )}
                        <Menu.Divider />
                        <Menu.Item
                          color="red"
                          onClick={() => setDialog({ kind: 'delete', projects: [project] })}
                        >
                          Delete
                        </Menu.Item>
                      </Menu.Dropdown>
                    </Menu>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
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

      {dialog?.kind === 'rename' && (
        <RenameDialog
          project={dialog.project}
          onClose={close}
          onRename={(name) => void actions.rename(dialog.project.id, name)}
        />
      )}
      {dialog?.kind === 'tags' && (
        <EditTagsDialog
          project={dialog.project}
          availableTags={list.availableTags}
          onClose={close}
          onSave={(tags) => void actions.saveTags(dialog.project.id, tags)}
        />
      )}
      {dialog?.kind === 'bulkTags' && (
        <BulkTagsDialog
          count={dialog.ids.length}
          availableTags={list.availableTags}
          onClose={close}
          onApply={(tags, add) => void actions.bulkTags(dialog.ids, tags, add)}
        />
      )}
      {dialog?.kind === 'delete' && (
        <DeleteDialog
          projects={dialog.projects}
          onClose={close}
          onDelete={() => void actions.remove(dialog.projects)}
        />
      )}
      {dialog?.kind === 'pull' && device && (
        <PullDialog
          availableTags={list.availableTags}
          onClose={close}
          onPull={(slot, name, tags) => actions.pull(device, slot, name, tags)}
        />
      )}
      {dialog?.kind === 'import' && (
        <ImportDialog
          fileName={dialog.file.name}
          availableTags={list.availableTags}
          onClose={close}
          onImport={(tags) => void actions.runImport(dialog.file, tags)}
        />
      )}
      {dialog?.kind === 'createSet' && (
        <CreateSetDialog
          count={dialog.ids.length}
          onClose={close}
          onCreate={(name) => void actions.createSet(name, dialog.ids)}
        />
      )}
      {dialog?.kind === 'push' && (
        <PushProjectModal
          opened
          onClose={close}
          project={dialog.project}
          onPush={onPush}
          deviceConnected={!!device}
          connectedModel={device?.model ?? null}
        />
      )}
      {dialog?.kind === 'convert' && (
        <ConvertProjectModal
          opened
          onClose={close}
          record={dialog.project}
          device={conversionDevice}
          onConverted={() => void list.reload()}
        />
      )}
      {dialog?.kind === 'share' && (
        <ShareProjectModal opened libraryProjectId={dialog.project.id} onClose={close} />
      )}
    </Stack>
  );
}
