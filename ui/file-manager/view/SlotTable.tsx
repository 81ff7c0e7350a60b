// The slot table: one row per slot with selection, sortable column headers, the metadata
// columns and per-row preview, download and delete.
import {
  ActionIcon,
  Badge,
  TextInput,
  Checkbox,
  Group,
  Loader,
  Progress,
  Table,
  Text,
  UnstyledButton,
  VisuallyHidden,
} from '@mantine/core';
import type React from 'react';
import type { ReactNode } from 'react';
import type { PlaybackLocation } from '../loader/FileManagerController';
import { rowActionBlock, rowActionLabel } from './rowActionBlock';
import './slotRows.css';
import {
  SAMPLE_TYPE_BADGES,
  classifySampleType,
  formatBitDepth,
  formatChannels,
  formatSampleRateKhz,
  formatSlotDuration,
  formatSlotSize,
  slotDisplayName,
  slotDuration,
  type SlotMap,
} from '../model/slotModel';
import type { SortColumn } from '../model/slotView';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import { FILE_MANAGER_HELP as HELP, nameHeaderHelp, type HelpEntry } from './fileManagerHelp';

export interface SlotTableProps {
  rows: number[];
  slotMap: SlotMap;
  selected: Set<number>;
  onToggle: (slot: number) => void;
  /** Row check boxes and the header box are shown in select mode only. */
  selectMode: boolean;
  tabSelection: 'none' | 'some' | 'all';
  onToggleTab: () => void;
  loadingMetadata: boolean;
  playingSlot: number | null;
  bufferingSlot: number | null;
  restoring: { slot: number; text: string } | null;
  busy: boolean;
  /** The slot list is being re-read: row actions wait for it. */
  syncing: boolean;
  /** Where previews play; device playback waits for background reading. */
  location: PlaybackLocation;
  isRom: (slot: number) => boolean;
  sortLabel: (column: SortColumn) => 'none' | 'ascending' | 'descending';
  onSort: (column: SortColumn) => void;
  onPlay: (slot: number) => void;
  onDownload: (slot: number) => void;
  onEdit: (slot: number) => void;
  onDelete: (slot: number) => void;
  onRowClick: (slot: number, event: React.MouseEvent) => void;
  /** Row actions are hidden (demo device: nothing is written or played). */
  readOnly: boolean;
  /** Drag-and-drop handlers of a row. */
  rowDrag: (slot: number) => object;
  dragSource: number | null;
  dropTarget: number | null;
  /** Progress text of a running slot operation, per row. */
  operation: {
    sourceSlot: number;
    targetSlot: number;
    sourceText: string;
    targetText: string;
  } | null;
  upload: { slot: number; percent: number } | null;
  /** The row menu of a slot; `blocked` says why its button is unavailable. */
  menu: (slot: number, blocked: string | null) => ReactNode;
  onContextMenu: (slot: number) => void;
  /** Narrow windows drop the detail columns (channels to used-in). */
  narrow: boolean;
  /** Phones also drop the type column and name things for touch. */
  phone: boolean;
  /** Shortcut texts name ⌘ rather than Ctrl. */
  apple: boolean;
  /** The slot a waiting sample was opened from, marked in orange. */
  originSlot: number | null;
  rename: {
    slot: number | null;
    text: string;
    onStart: (slot: number) => void;
    onChange: (text: string) => void;
    onConfirm: () => void;
    onCancel: () => void;
  };
}

const dropStyle = (on: boolean) =>
  on ? { outline: '2px dashed var(--mantine-color-green-6)', outlineOffset: -2 } : {};

const COLUMNS: [SortColumn, string, HelpEntry | null][] = [
  ['slot', 'Slot', HELP.slotHeader],
  ['name', 'Sample Name', null],
  ['type', 'Type', HELP.typeHeader],
  ['channels', 'Channels', HELP.channelsHeader],
  ['bitDepth', 'Bit Depth', HELP.bitDepthHeader],
  ['sampleRate', 'Sample Rate', HELP.sampleRateHeader],
  ['duration', 'Duration', HELP.durationHeader],
  ['size', 'Size', HELP.sizeHeader],
  ['usedIn', 'Used In', HELP.usedInHeader],
];
/** The columns a narrow window leaves out. */
const DETAIL_COLUMNS: readonly SortColumn[] = [
  'channels',
  'bitDepth',
  'sampleRate',
  'duration',
  'size',
  'usedIn',
];

const Help = ({ entry, children }: { entry: HelpEntry; children: ReactNode }) => (
  <HelpHover title={entry[0]} text={entry[1]}>
    {children}
  </HelpHover>
);

const ORIGIN_STYLE = { outline: '2px solid var(--mantine-color-orange-6)', outlineOffset: -2 };

const ARROWS = { none: '', ascending: ' ▲', descending: ' ▼' };

export function SlotTable(props: SlotTableProps) {
  const { slotMap } = props;
  const columns = props.phone
    ? COLUMNS.filter(([column]) => column !== 'type' && !DETAIL_COLUMNS.includes(column))
    : props.narrow
      ? COLUMNS.filter(([column]) => !DETAIL_COLUMNS.includes(column))
      : COLUMNS;
  const details = !props.narrow;
  // the cells after the slot number: name, actions, type and the detail columns
  const restSpan = columns.length;
  const rowStyle = (slot: number) => ({
    ...(props.originSlot === slot ? ORIGIN_STYLE : {}),
    ...dropStyle(props.dropTarget === slot),
  });
  const rowBackground = (slot: number, playing: boolean) =>
    props.dropTarget === slot || playing
      ? 'var(--mantine-color-green-light)'
      : props.originSlot === slot
        ? 'var(--mantine-color-orange-light)'
        : props.selected.has(slot)
          ? 'var(--mantine-color-blue-light)'
          : undefined;
  return (
    <Table.ScrollContainer minWidth={props.narrow ? 0 : 1040}>
      <Table
        striped
        highlightOnHover
        stickyHeader
        data-testid="slot-table"
        style={{ whiteSpace: 'nowrap' }}
      >
        <Table.Thead>
          <Table.Tr>
            <Table.Th>
              {props.selectMode ? (
                <Help entry={HELP.selectAllBox}>
                  <Checkbox
                    aria-label="Select all samples in this tab"
                    checked={props.tabSelection === 'all'}
                    indeterminate={props.tabSelection === 'some'}
                    onChange={props.onToggleTab}
                  />
                </Help>
              ) : (
                <VisuallyHidden>Select</VisuallyHidden>
              )}
            </Table.Th>
            {columns.map(([column, label, help]) => [
              <Table.Th key={column} aria-sort={props.sortLabel(column)}>
                <Help entry={help ?? nameHeaderHelp(props.apple)}>
                  <UnstyledButton onClick={() => props.onSort(column)} fw={600} fz="sm">
                    {props.phone && column === 'slot' ? '#' : label}
                    {ARROWS[props.sortLabel(column)]}
                  </UnstyledButton>
                </Help>
              </Table.Th>,
              // the row actions follow the name in every layout, phones included
              column === 'name' && (
                <Table.Th key="actions">
                  <Help entry={HELP.actionsHeader}>
                    <span>Actions</span>
                  </Help>
                </Table.Th>
              ),
            ])}
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {props.rows.map((slot) => {
            const row = slotMap.get(slot);
            const name = slotDisplayName(row, '');
            if (props.restoring?.slot === slot)
              return (
                <Table.Tr key={slot} data-slot={slot}>
                  <Table.Td />
                  <Table.Td>{slot}</Table.Td>
                  <Table.Td colSpan={restSpan}>
                    <Group gap="xs">
                      <Loader size="xs" />
                      {props.restoring.text}
                    </Group>
                  </Table.Td>
                </Table.Tr>
              );
            if (!row)
              return (
                <Table.Tr
                  key={slot}
                  data-slot={slot}
                  data-empty="true"
                  onClick={(e) => props.onRowClick(slot, e)}
                  onContextMenu={(e) => {
                    if (props.readOnly) return;
                    e.preventDefault();
                    props.onContextMenu(slot);
                  }}
                  {...props.rowDrag(slot)}
                  style={{
                    cursor: props.operation ? 'wait' : 'pointer',
                    ...rowStyle(slot),
                  }}
                  bg={rowBackground(slot, false)}
                >
                  <Table.Td />
                  <Table.Td>{slot}</Table.Td>
                  <Table.Td colSpan={restSpan}>
                    <Group gap="xs" wrap="nowrap">
                      {progressText(props, slot) ?? (
                        <Text size="sm" c="dimmed">
                          {props.readOnly
                            ? 'Empty'
                            : props.phone
                              ? '+ Tap to upload'
                              : '+ Click or drag to upload'}
                        </Text>
                      )}
                      {!props.readOnly && (
                        <span onClick={(e) => e.stopPropagation()}>{props.menu(slot, null)}</span>
                      )}
                    </Group>
                  </Table.Td>
                </Table.Tr>
              );
            const metadata = row.metadata;
            const pendingText = metadata === undefined && props.loadingMetadata;
            const cell = (value: ReactNode) =>
              pendingText ? (
                <Text size="sm" fs="italic" c="dimmed">
                  Loading...
                </Text>
              ) : metadata ? (
                value
              ) : (
                '—'
              );
            const type = classifySampleType(metadata);
            const badge = type ? SAMPLE_TYPE_BADGES[type] : null;
            const label = name || `Slot ${slot}`;
            const blocked = rowActionBlock({
              operating: props.busy,
              syncing: props.syncing,
              loadingMetadata: props.loadingMetadata,
              location: props.location,
              hasMetadata: metadata !== undefined,
            });
            const busyReason = props.busy ? 'Operation in progress...' : undefined;
            return (
              <Table.Tr
                key={slot}
                data-slot={slot}
                data-occupied="true"
                data-selected={props.selected.has(slot) ? 'true' : undefined}
                data-buffering={props.bufferingSlot === slot ? 'true' : undefined}
                data-playing={props.playingSlot === slot ? 'true' : undefined}
                className="fm-slot-row"
                onClick={(e) => props.onRowClick(slot, e)}
                onContextMenu={(e) => {
                  if (props.readOnly) return;
                  e.preventDefault();
                  props.onContextMenu(slot);
                }}
                {...props.rowDrag(slot)}
                style={{
                  cursor: props.operation ? 'wait' : props.readOnly ? 'pointer' : 'grab',
                  opacity: props.dragSource === slot ? 0.4 : 1,
                  ...rowStyle(slot),
                }}
                bg={rowBackground(slot, props.playingSlot === slot)}
              >
                <Table.Td onClick={(e) => e.stopPropagation()}>
                  {props.selectMode && (
                    <Checkbox
                      aria-label={`Select slot ${slot}`}
                      checked={props.selected.has(slot)}
                      onChange={() => props.onToggle(slot)}
                    />
                  )}
                </Table.Td>
                <Table.Td>{slot}</Table.Td>
                <Table.Td data-testid={`slot-name-${slot}`}>
                  {progressText(props, slot) ??
                    (props.upload?.slot === slot ? (
                      <Progress
                        value={props.upload.percent}
                        aria-label={`Uploading to slot ${slot}`}
                        w={120}
                      />
                    ) : props.rename.slot === slot ? (
                      <Group gap={4} wrap="nowrap" onClick={(e) => e.stopPropagation()}>
                        <TextInput
                          size="xs"
                          aria-label={`New name for slot ${slot}`}
                          maxLength={16}
                          autoFocus
                          value={props.rename.text}
                          onChange={(e) => props.rename.onChange(e.currentTarget.value)}
                          onKeyDown={(e) => {
                            if (e.key === 'Enter') props.rename.onConfirm();
                            if (e.key === 'Escape') props.rename.onCancel();
                          }}
                        />
                        <ActionIcon
                          size="sm"
                          variant="light"
                          aria-label="Confirm rename"
                          onClick={props.rename.onConfirm}
                        >
                          ✓
                        </ActionIcon>
                        <ActionIcon
                          size="sm"
                          variant="default"
                          aria-label="Cancel rename"
                          onClick={props.rename.onCancel}
                        >
                          ✕
                        </ActionIcon>
                      </Group>
                    ) : (
                      <span
                        title={props.readOnly ? undefined : 'Double-click to rename'}
                        onDoubleClick={() => !props.readOnly && props.rename.onStart(slot)}
                      >
                        {name || cell('—')}
                      </span>
                    ))}
                </Table.Td>
                <Table.Td onClick={(e) => e.stopPropagation()}>
                  <Group
                    gap={4}
                    wrap="nowrap"
                    display={props.readOnly ? 'none' : undefined}
                    className={props.phone ? undefined : 'fm-row-actions'}
                  >
                    <ActionIcon
                      variant="light"
                      aria-label={rowActionLabel(
                        props.phone
                          ? props.playingSlot === slot
                            ? `Stop preview for slot ${slot}`
                            : `Preview slot ${slot}`
                          : `${props.playingSlot === slot ? 'Stop' : 'Play'} ${label}`,
                        'Play sample',
                        blocked,
                      )}
                      title={
                        blocked ?? (props.playingSlot === slot ? 'Stop playback' : 'Play sample')
                      }
                      disabled={blocked !== null}
                      onClick={() => props.onPlay(slot)}
                    >
                      {props.bufferingSlot === slot ? (
                        <Loader size="xs" />
                      ) : props.playingSlot === slot ? (
                        '■'
                      ) : (
                        '▶'
                      )}
                    </ActionIcon>
                    <ActionIcon
                      variant="light"
                      aria-label={rowActionLabel(
                        `Edit ${label} in the sample editor`,
                        'Edit sample',
                        blocked,
                      )}
                      title={blocked ?? 'Edit sample in editor'}
                      disabled={blocked !== null}
                      onClick={() => props.onEdit(slot)}
                    >
                      ✎
                    </ActionIcon>
                    <ActionIcon
                      variant="light"
                      aria-label={`Download ${label}`}
                      title={busyReason}
                      disabled={props.busy}
                      onClick={() => props.onDownload(slot)}
                    >
                      ⤓
                    </ActionIcon>
                    {props.menu(slot, blocked)}
                    {!props.isRom(slot) && (
                      <ActionIcon
                        variant="light"
                        color="red"
                        aria-label={`Delete ${label}`}
                        title={busyReason}
                        disabled={props.busy}
                        onClick={() => props.onDelete(slot)}
                      >
                        ✕
                      </ActionIcon>
                    )}
                  </Group>
                </Table.Td>
                {!props.phone && (
                  <Table.Td>
                    {cell(
                      badge ? (
                        <Badge
                          color={badge.color}
                          variant="light"
                          aria-label={`${badge.label} sample`}
                        >
                          {badge.short}
                        </Badge>
                      ) : (
                        '—'
                      ),
                    )}
                  </Table.Td>
                )}
                {details && (
                  <>
                    <Table.Td>{cell(formatChannels(metadata?.channels))}</Table.Td>
                    <Table.Td>{cell(formatBitDepth(metadata?.format))}</Table.Td>
                    <Table.Td>
                      {cell(metadata?.samplerate ? formatSampleRateKhz(metadata.samplerate) : '—')}
                    </Table.Td>
                    <Table.Td>
                      {cell(formatSlotDuration(slotDuration({ ...row, usedInProjects: [] })))}
                    </Table.Td>
                    <Table.Td>{formatSlotSize(row.size)}</Table.Td>
                    <Table.Td>
                      {row.usedInProjects.length === 0
                        ? '—'
                        : row.usedInProjects.map((id) => (
                            <Badge
                              key={id}
                              size="sm"
                              variant="outline"
                              aria-label={`Used in project ${id}`}
                            >
                              P{id}
                            </Badge>
                          ))}
                    </Table.Td>
                  </>
                )}
              </Table.Tr>
            );
          })}
        </Table.Tbody>
      </Table>
    </Table.ScrollContainer>
  );
}

/** The running operation's text for this row, with a spinner; null when the row is not part of it. */
function progressText(props: SlotTableProps, slot: number): ReactNode | null {
  const op = props.operation;
  if (!op) return null;
  const text =
    op.sourceSlot === slot ? op.sourceText : op.targetSlot === slot ? op.targetText : null;
  if (!text) return null;
  return (
    <Group gap="xs" wrap="nowrap">
      <Loader size="xs" />
      <Text size="sm" fs="italic">
        {text}
      </Text>
    </Group>
  );
}
