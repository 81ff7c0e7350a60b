// Search, sort and the filter panel of the library screen.
import {
  Button,
  Chip,
  Group,
  Menu,
  MultiSelect,
  Popover,
  RangeSlider,
  Stack,
  Text,
  TextInput,
} from '@mantine/core';
import type { GroupLetter } from '../../project-codec';
import type { ProjectSort } from '../../library';
import { activeFilterCount, BPM_RANGE, SORT_CHOICES, type LibraryFilter } from './libraryListing';

const GROUP_CHOICES: Array<{ value: GroupLetter; label: string }> = [
  { value: 'a', label: 'Group A (Drums)' },
  { value: 'b', label: 'Group B (Bass/Synth)' },
  { value: 'c', label: 'Group C (Keys/Melodic)' },
  { value: 'd', label: 'Group D (Vox/FX)' },
];

export interface LibraryFilterBarProps {
  query: string;
  onQuery(query: string): void;
  sort: ProjectSort;
  onSort(sort: ProjectSort): void;
  filter: LibraryFilter;
  onFilter(filter: LibraryFilter): void;
  availableTags: string[];
}

/** A filter object without empty keys, so the count on the button stays honest. */
function compact(filter: LibraryFilter): LibraryFilter {
  const out: LibraryFilter = {};
  if (filter.tags?.length) out.tags = filter.tags;
  const range = filter.bpmRange;
  if (range && (range.min > BPM_RANGE.min || range.max < BPM_RANGE.max)) out.bpmRange = range;
  if (filter.activeGroups?.length) out.activeGroups = filter.activeGroups;
  return out;
}

export function LibraryFilterBar(props: LibraryFilterBarProps) {
  const { filter, onFilter } = props;
  const count = activeFilterCount(filter);
  const current = SORT_CHOICES.find(
    (c) => c.sort.field === props.sort.field && c.sort.direction === props.sort.direction,
  );
  const range = filter.bpmRange ?? BPM_RANGE;
  return (
    <Group gap="sm" wrap="wrap" data-tour="project-library.filters">
      <TextInput
        placeholder="Search projects..."
        aria-label="Search projects"
        value={props.query}
        onChange={(e) => props.onQuery(e.currentTarget.value)}
        style={{ flex: 1, minWidth: 200 }}
      />
      <Menu position="bottom-end">
        <Menu.Target>
          <Button variant="default">Sort by: {current?.label ?? 'Custom'}</Button>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Label>Sort by</Menu.Label>
          {SORT_CHOICES.map((choice) => (
            <Menu.Item key={choice.label} onClick={() => props.onSort(choice.sort)}>
              {choice.label}
            </Menu.Item>
          ))}
        </Menu.Dropdown>
      </Menu>
      <Popover position="bottom-end" width={320} trapFocus>
        <Popover.Target>
          <Button variant={count > 0 ? 'filled' : 'default'}>
            {count > 0 ? `Filters (${count})` : 'Filters'}
          </Button>
        </Popover.Target>
        <Popover.Dropdown>
          <Stack>
            {props.availableTags.length > 0 && (
              <MultiSelect
                label="Filter by Tags"
                data={props.availableTags}
                value={filter.tags ?? []}
                onChange={(tags) => onFilter(compact({ ...filter, tags }))}
                searchable
                // The panel focuses this field when it opens; its list stays closed until asked
                // for, so it does not cover the tempo and group filters.
                openOnFocus={false}
              />
            )}
            <div>
              <Text size="sm" fw={500} mb={6}>
                Filter by BPM Range
              </Text>
              <RangeSlider
                min={BPM_RANGE.min}
                max={BPM_RANGE.max}
                step={1}
                value={[range.min, range.max]}
                onChange={([min, max]) => onFilter(compact({ ...filter, bpmRange: { min, max } }))}
                label={(v) => `${v} BPM`}
                thumbFromLabel="Lowest BPM"
                thumbToLabel="Highest BPM"
              />
              <Text size="xs" c="dimmed" mt={4}>
                {range.min}–{range.max} BPM
              </Text>
            </div>
            <div>
              <Text size="sm" fw={500} mb={6}>
                Filter by Active Groups
              </Text>
              <Chip.Group
                multiple
                value={filter.activeGroups ?? []}
                onChange={(groups) =>
                  onFilter(compact({ ...filter, activeGroups: groups as GroupLetter[] }))
                }
              >
                <Group gap={6}>
                  {GROUP_CHOICES.map((g) => (
                    <Chip key={g.value} value={g.value} size="xs">
                      {g.label}
                    </Chip>
                  ))}
                </Group>
              </Chip.Group>
            </div>
            <Button variant="subtle" onClick={() => onFilter({})} disabled={count === 0}>
              Clear
            </Button>
          </Stack>
        </Popover.Dropdown>
      </Popover>
    </Group>
  );
}
