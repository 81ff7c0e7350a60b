// The page's toggles (auto-preview, show only used, protect used) and tools (recycle bin,
// duplicates, refresh): in a row on wide windows, behind "Options" on narrow ones.
import {
  Button,
  Drawer,
  Group,
  Popover,
  SegmentedControl,
  Stack,
  Switch,
  Text,
} from '@mantine/core';
import { useState, type ReactNode } from 'react';
import type { SortColumn } from '../model/slotView';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import type { PlaybackLocation } from '../loader/FileManagerController';
import { FILE_MANAGER_HELP as HELP, recycleBinHelp, type HelpEntry } from './fileManagerHelp';

export const Hover = ({ entry, children }: { entry: HelpEntry; children: ReactNode }) => (
  <HelpHover title={entry[0]} text={entry[1]}>
    {children}
  </HelpHover>
);

const PHONE_SORTS: [SortColumn, string][] = [
  ['slot', 'Slot'],
  ['name', 'Sample Name'],
  ['type', 'Type'],
  ['duration', 'Duration'],
  ['size', 'File Size'],
];
const ARROWS = { none: '', ascending: ' ▲', descending: ' ▼' };

export interface PageOptionsProps {
  narrow: boolean;
  /** Phones show the options in a bottom sheet with the sort choices the table lacks there. */
  phone: boolean;
  sortLabel: (column: SortColumn) => 'none' | 'ascending' | 'descending';
  onSort: (column: SortColumn) => void;
  readOnly: boolean;
  location: PlaybackLocation;
  onLocation: (location: PlaybackLocation) => void;
  autoPreview: boolean;
  onAutoPreview: (on: boolean) => void;
  showOnlyUsed: boolean;
  onShowOnlyUsed: (on: boolean) => void;
  protectUsed: boolean;
  onProtectUsed: (on: boolean) => void;
  /** Projects are known, so the usage toggles mean something. */
  usageKnown: boolean;
  recycleBinCount: number;
  onRecycleBin: () => void;
  /** Absent without a real device. */
  onFindDuplicates?: () => void;
  onRefresh: () => void;
  refreshing: boolean;
  busy: boolean;
}

export function PageOptions(props: PageOptionsProps) {
  const [sheet, setSheet] = useState(false);
  const location = (
    <Hover entry={HELP.playbackLocation}>
      <SegmentedControl
        aria-label="Play on"
        size="xs"
        value={props.location}
        onChange={(value) => props.onLocation(value as PlaybackLocation)}
        data={[
          { value: 'device', label: 'Device' },
          { value: 'computer', label: 'Computer' },
        ]}
      />
    </Hover>
  );
  const toggleList: [string, HelpEntry, boolean, boolean, (on: boolean) => void][] = [
    ['Auto-preview', HELP.autoPreview, props.autoPreview, props.readOnly, props.onAutoPreview],
    [
      'Show only used',
      HELP.showOnlyUsed,
      props.showOnlyUsed,
      !props.usageKnown,
      props.onShowOnlyUsed,
    ],
    [
      'Protect used',
      HELP.protectUsed,
      props.protectUsed,
      !props.usageKnown || props.readOnly,
      props.onProtectUsed,
    ],
  ];
  const toggles = toggleList.map(([label, help, checked, disabled, onChange]) => (
    <Hover key={label} entry={help}>
      <Switch
        size="xs"
        label={label}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
    </Hover>
  ));
  const tools = (
    <>
      {props.recycleBinCount > 0 && !props.busy && (
        <Hover entry={recycleBinHelp(props.recycleBinCount)}>
          <Button size="xs" variant="default" onClick={props.onRecycleBin}>
            Recycle Bin ({props.recycleBinCount})
          </Button>
        </Hover>
      )}
      {props.onFindDuplicates && (
        <Hover entry={HELP.findDuplicates}>
          <Button
            size="xs"
            variant="default"
            disabled={props.busy}
            onClick={props.onFindDuplicates}
          >
            Find Duplicates
          </Button>
        </Hover>
      )}
      {!props.readOnly && (
        <Hover entry={HELP.refresh}>
          <Button size="xs" variant="default" onClick={props.onRefresh} loading={props.refreshing}>
            Refresh
          </Button>
        </Hover>
      )}
    </>
  );
  if (props.phone)
    return (
      <Group gap="xs" wrap="wrap">
        {location}
        <Button size="xs" variant="default" onClick={() => setSheet(true)}>
          Options
        </Button>
        <Drawer
          opened={sheet}
          onClose={() => setSheet(false)}
          position="bottom"
          size="auto"
          title="File Options"
          closeButtonProps={{ 'aria-label': 'Close file options' }}
        >
          <Stack gap="md" align="flex-start" pb="md">
            <Text fw={600} size="sm">
              Filters
            </Text>
            {toggles}
            <Text fw={600} size="sm">
              Sort By
            </Text>
            <Group gap="xs">
              {PHONE_SORTS.map(([column, label]) => (
                <Button
                  key={column}
                  size="xs"
                  variant={props.sortLabel(column) === 'none' ? 'default' : 'light'}
                  aria-pressed={props.sortLabel(column) !== 'none'}
                  onClick={() => props.onSort(column)}
                >
                  {label}
                  {ARROWS[props.sortLabel(column)]}
                </Button>
              ))}
            </Group>
            <Text fw={600} size="sm">
              Tools
            </Text>
            <Group gap="xs">{tools}</Group>
          </Stack>
        </Drawer>
      </Group>
    );
  if (!props.narrow)
    return (
      <Group gap="sm" wrap="wrap">
        {location}
        {toggles}
        {tools}
      </Group>
    );
  return (
    <Group gap="xs" wrap="wrap">
      {location}
      <Popover position="bottom-start" withinPortal shadow="md">
        <Popover.Target>
          <Button size="xs" variant="default">
            Options
          </Button>
        </Popover.Target>
        <Popover.Dropdown aria-label="Options">
          <Stack gap="sm" align="flex-start">
            {toggles}
            {tools}
          </Stack>
        </Popover.Dropdown>
      </Popover>
    </Group>
  );
}
