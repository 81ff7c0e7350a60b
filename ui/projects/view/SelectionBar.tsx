// The bar over the table while projects are selected: how many, and what to do with them.
import { Button, Group, Text } from '@mantine/core';
import { MAX_SET_PROJECTS } from '../sets/projectSetStore';
import { ExplainedButton } from './ExplainedButton';
import { plural } from './libraryListing';
import type { ProjectLibraryActions } from './useProjectLibraryActions';
import type { ProjectLibraryState } from './useProjectLibrary';

export function SelectionBar({
  list,
  actions,
}: {
  list: ProjectLibraryState;
  actions: Pick<ProjectLibraryActions, 'setDialog'>;
}) {
  const { setDialog } = actions;
  const selected = list.selectedProjectIds;
  const tooMany = selected.length > MAX_SET_PROJECTS;
  const selectedRecords = list.projects.filter((p) => selected.includes(p.id));
  return (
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
  );
}
