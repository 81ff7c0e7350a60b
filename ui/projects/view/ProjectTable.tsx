// The library's table of projects: sortable headings, a row per project (its badges, a tag
// that filters when clicked, its selection box) and each row's menu of actions.
import {
  ActionIcon,
  Badge,
  Button,
  Checkbox,
  Group,
  Menu,
  Table,
  Text,
  VisuallyHidden,
} from '@mantine/core';
import type { MouseEvent } from 'react';
import { isPhone } from '../../core';
import { modelBadgeColor } from '../../device';
import type { LibraryProjectMetadata, ProjectSort } from '../../library';
import {
  addTagFilter,
  assignedPadCount,
  badgeTags,
  formatBpm,
  modifiedAgo,
  nextSort,
  recordModel,
  rowHelpText,
  sortMark,
} from './libraryListing';
import type { ProjectLibraryActions } from './useProjectLibraryActions';
import type { ProjectLibraryState } from './useProjectLibrary';

const SORT_HEADERS: Array<{ field: ProjectSort['field']; label: string }> = [
  { field: 'name', label: 'Name' },
  { field: 'bpm', label: 'BPM' },
];

export interface ProjectTableProps {
  list: ProjectLibraryState;
  actions: ProjectLibraryActions;
  showChecks: boolean;
  allSelected: boolean;
  someSelected: boolean;
  /** The project whose row menu is open. */
  menuFor: string | null;
  onMenuFor: (id: string | null) => void;
  onRowClick: (event: MouseEvent, index: number, id: string) => void;
  onView?: (projectId: string) => void;
  sharingOffered: boolean;
  /** The light scheme's badge colours: the toolkit's pale ones are too faint on white. */
  light: boolean;
}

function SortHeading({
  list,
  field,
  label,
}: {
  list: ProjectLibraryState;
  field: ProjectSort['field'];
  label: string;
}) {
  return (
    <Table.Th>
      <Button
        variant="subtle"
        size="compact-sm"
        onClick={() => list.setSort(nextSort(list.sort, field))}
      >
        {label}
        {sortMark(list.sort, field)}
      </Button>
    </Table.Th>
  );
}

export function ProjectTable(props: ProjectTableProps) {
  const { list, showChecks, allSelected, someSelected } = props;
  return (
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
            <SortHeading key={h.field} list={list} field={h.field} label={h.label} />
          ))}
          {!isPhone && <Table.Th>Pads</Table.Th>}
          {!isPhone && <SortHeading list={list} field="modifiedAt" label="Modified" />}
          <Table.Th w={48}>
            <VisuallyHidden>Actions</VisuallyHidden>
          </Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {list.paginatedProjects.map((project, pageIndex) => (
          <ProjectRow
            key={project.id}
            {...props}
            project={project}
            pageIndex={pageIndex}
            index={list.firstIndex + pageIndex}
          />
        ))}
      </Table.Tbody>
    </Table>
  );
}

function ProjectRow({
  list,
  showChecks,
  onMenuFor,
  onRowClick,
  light,
  project,
  index,
  ...rest
}: ProjectTableProps & { project: LibraryProjectMetadata; index: number; pageIndex: number }) {
  const model = recordModel(project);
  const isSelected = list.selectedProjectIds.includes(project.id);
  const tagText = light ? 'var(--mantine-primary-color-9)' : undefined;
  return (
    <Table.Tr
      title={rowHelpText(project)}
      bg={isSelected ? 'var(--mantine-primary-color-light)' : undefined}
      style={{ cursor: 'pointer' }}
      onClick={(e) => onRowClick(e, index, project.id)}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenuFor(project.id);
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
                const filter = addTagFilter(list.filter, tag);
                if (filter !== list.filter) list.setFilter(filter);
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
        <ProjectRowMenu {...rest} onMenuFor={onMenuFor} project={project} />
      </Table.Td>
    </Table.Tr>
  );
}

function ProjectRowMenu({
  actions,
  menuFor,
  onMenuFor,
  onView,
  sharingOffered,
  project,
  pageIndex,
}: Pick<ProjectTableProps, 'actions' | 'menuFor' | 'onMenuFor' | 'onView' | 'sharingOffered'> & {
  project: LibraryProjectMetadata;
  pageIndex: number;
}) {
  const { setDialog } = actions;
  return (
    <Menu
      opened={menuFor === project.id}
      onChange={(open) => onMenuFor(open ? project.id : null)}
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
        {onView && <Menu.Item onClick={() => onView(project.id)}>View Project</Menu.Item>}
        <Menu.Item onClick={() => setDialog({ kind: 'rename', project })}>Rename</Menu.Item>
        <Menu.Item onClick={() => setDialog({ kind: 'tags', project })}>Edit Tags</Menu.Item>
        <Menu.Item onClick={() => void actions.duplicate(project)}>Duplicate</Menu.Item>
        <Menu.Item onClick={() => setDialog({ kind: 'convert', project })}>
          Convert for Device...
        </Menu.Item>
        <Menu.Item onClick={() => void actions.exportBackup(project)}>Export as Backup</Menu.Item>
        <Menu.Item onClick={() => setDialog({ kind: 'push', project })}>
          Restore to Device
        </Menu.Item>
        {sharingOffered && (
          <Menu.Item onClick={() => setDialog({ kind: 'share', project })}>
            Share on Velloran
          </Menu.Item>
        )}
        <Menu.Divider />
        <Menu.Item color="red" onClick={() => setDialog({ kind: 'delete', projects: [project] })}>
          Delete
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
