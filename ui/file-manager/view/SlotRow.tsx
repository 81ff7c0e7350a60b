// One row of the slot table, drawn again only when what it shows changes: its handlers reach
// the table's latest props through a ref, so a page render for a transfer's progress or another
// row's change costs a comparison per row, not a row.
import {
  ActionIcon,
  Badge,
  Checkbox,
  Group,
  Loader,
  Progress,
  Table,
  Text,
  TextInput,
} from '@mantine/core';
import { memo, type MouseEvent, type ReactNode, type RefObject } from 'react';
import type { ProgressChannel } from '../../core/state/progressChannel';
import { useTransferProgress } from '../../core/state/useTransitionStore';
import {
  SAMPLE_TYPE_BADGES,
  classifySampleType,
  formatBitDepth,
  formatChannels,
  formatSampleRateKhz,
  formatSlotDuration,
  formatSlotSize,
  isQueuedRow,
  slotDetailsLine,
  slotDisplayName,
  slotDuration,
  type SlotMap,
} from '../model/slotModel';
import { SlotRowActions, sameList } from './SlotRowActions';
import type { SlotTableProps } from './slotTableProps';

type SlotRowData = NonNullable<ReturnType<SlotMap['get']>>;

/** Everything a row shows, as plain values compared one by one. */
export interface RowView {
  slot: number;
  row: SlotRowData | undefined;
  restSpan: number;
  details: boolean;
  /** The compact table: the details under the name. */
  compact: boolean;
  /** Play and the row's menu only: the menu holds the rest (a table short of room). */
  fewActions: boolean;
  selectMode: boolean;
  selected: boolean;
  playing: boolean;
  buffering: boolean;
  restoringText: string | null;
  progressText: string | null;
  uploading: boolean;
  renaming: boolean;
  renameText: string;
  /** The row's details are still being read (sound rows only). */
  pendingMetadata: boolean;
  readOnly: boolean;
  phone: boolean;
  operationRunning: boolean;
  isRom: boolean;
  origin: boolean;
  dropTarget: boolean;
  dragSource: boolean;
  draggable: boolean;
  /**
   * What the row's menu shows besides the row, compared item by item. Only an open menu
   * shows them, so a closed one gets none and a page change of selection or playing slot
   * does not draw every row again.
   */
  menuDeps: readonly unknown[];
}

const CLOSED_MENU: readonly unknown[] = [];

/** The row's view from the table's props. */
export function rowView(
  props: SlotTableProps,
  slot: number,
  restSpan: number,
  details: boolean,
  compact = false,
  fewActions = false,
): RowView {
  const op = props.operation;
  const progressText = !op
    ? null
    : op.sourceSlot === slot
      ? op.sourceText
      : op.targetSlot === slot
        ? op.targetText
        : null;
  const renaming = props.rename.slot === slot;
  const row = props.slotMap.get(slot);
  return {
    slot,
    row,
    restSpan,
    details,
    compact,
    fewActions,
    selectMode: props.selectMode,
    selected: props.selected.has(slot),
    playing: props.playingSlot === slot,
    buffering: props.bufferingSlot === slot,
    restoringText: props.restoring?.slot === slot ? props.restoring.text : null,
    progressText: progressText || null,
    uploading: props.upload?.slot === slot,
    renaming,
    renameText: renaming ? props.rename.text : '',
    pendingMetadata:
      row !== undefined && !isQueuedRow(row) && row.metadata === undefined && props.loadingMetadata,
    readOnly: props.readOnly,
    phone: props.phone,
    operationRunning: op !== null,
    isRom: props.isRom(slot),
    origin: props.originSlot === slot,
    dropTarget: props.dropTarget === slot,
    dragSource: props.dragSource === slot,
    draggable: !!(props.rowDrag(slot) as { draggable?: boolean }).draggable,
    menuDeps: props.openMenuSlot === slot ? props.menuDeps : CLOSED_MENU,
  };
}

/** Rows rebuilt from an unchanged file entry show the same thing. */
function sameRow(a: SlotRowData | undefined, b: SlotRowData | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.nodeId === b.nodeId &&
    a.size === b.size &&
    a.name === b.name &&
    a.sampleName === b.sampleName &&
    a.metadata === b.metadata &&
    sameList(a.usedInProjects, b.usedInProjects)
  );
}

export function sameRowView(a: RowView, b: RowView): boolean {
  for (const key of Object.keys(a) as (keyof RowView)[]) {
    if (key === 'row') {
      if (!sameRow(a.row, b.row)) return false;
    } else if (key === 'menuDeps') {
      if (!sameList(a.menuDeps, b.menuDeps)) return false;
    } else if (!Object.is(a[key], b[key])) return false;
  }
  return true;
}

/** The row's drag handlers, each calling the table's latest one. */
function dragHandlers(latest: RefObject<SlotTableProps>, slot: number, draggable: boolean) {
  const current = latest.current.rowDrag(slot) as Record<string, unknown>;
  const handlers: Record<string, unknown> = { draggable };
  for (const [key, value] of Object.entries(current))
    if (typeof value === 'function')
      handlers[key] = (...args: unknown[]) =>
        (latest.current.rowDrag(slot) as Record<string, (...a: unknown[]) => unknown>)[key]?.(
          ...args,
        );
  return handlers;
}

const dropStyle = (on: boolean) =>
  on ? { outline: '2px dashed var(--mantine-color-green-6)', outlineOffset: -2 } : {};
const ORIGIN_STYLE = { outline: '2px solid var(--mantine-color-orange-6)', outlineOffset: -2 };

function UploadBar({ channel, slot }: { channel: ProgressChannel<number> | null; slot: number }) {
  const percent = useTransferProgress(channel ?? IDLE);
  // no width animation: the figure moves a few times a second, and an animation would keep the
  // page painting every frame for as long as an upload runs
  return (
    <Progress
      value={percent}
      aria-label={`Uploading to slot ${slot}`}
      w={120}
      transitionDuration={0}
    />
  );
}
const IDLE = {
  get: () => 0,
  subscribe: () => () => undefined,
} as unknown as ProgressChannel<number>;

function ProgressLine({ text }: { text: string }) {
  return (
    <Group gap="xs" wrap="nowrap">
      <Loader size="xs" />
      <Text size="sm" fs="italic">
        {text}
      </Text>
    </Group>
  );
}

interface SlotRowProps {
  view: RowView;
  /** The table's props of the render that draws this row. */
  table: SlotTableProps;
  /** The table's latest props, for handlers. */
  latest: RefObject<SlotTableProps>;
}

function SlotRowView({ view, table: props, latest }: SlotRowProps) {
  const { slot, row } = view;
  const name = slotDisplayName(row, '');
  const rowStyle = {
    ...(view.origin ? ORIGIN_STYLE : {}),
    ...dropStyle(view.dropTarget),
  };
  const background =
    view.dropTarget || (row && view.playing)
      ? 'var(--mantine-color-green-light)'
      : view.origin
        ? 'var(--mantine-color-orange-light)'
        : view.selected
          ? 'var(--mantine-color-blue-light)'
          : undefined;
  const onContextMenu = (e: MouseEvent) => {
    if (latest.current.readOnly) return;
    e.preventDefault();
    latest.current.onContextMenu(slot);
  };
  const onRowClick = (e: MouseEvent) => latest.current.onRowClick(slot, e);
  if (view.restoringText !== null)
    return (
      <Table.Tr data-slot={slot}>
        <Table.Td />
        <Table.Td>{slot}</Table.Td>
        <Table.Td colSpan={view.restSpan}>
          <Group gap="xs" className="fm-row-line">
            <Loader size="xs" />
            {view.restoringText}
          </Group>
        </Table.Td>
      </Table.Tr>
    );
  // a file still waiting in (or going through) the upload queue: no sound to act on yet
  if (row && isQueuedRow(row))
    return (
      <Table.Tr data-slot={slot} data-queued="true" style={rowStyle} bg={background}>
        <Table.Td />
        <Table.Td>{slot}</Table.Td>
        <Table.Td colSpan={view.restSpan} data-testid={`slot-name-${slot}`}>
          <div className="fm-row-line">
            {view.uploading ? (
              <UploadBar channel={props.uploadPercent} slot={slot} />
            ) : (
              <Text size="sm" fs="italic" c="dimmed">
                {row.sampleName}
              </Text>
            )}
          </div>
        </Table.Td>
      </Table.Tr>
    );
  if (!row)
    return (
      <Table.Tr
        data-slot={slot}
        data-empty="true"
        onClick={onRowClick}
        onContextMenu={onContextMenu}
        {...dragHandlers(latest, slot, view.draggable)}
        style={{ cursor: view.operationRunning ? 'wait' : 'pointer', ...rowStyle }}
        bg={background}
      >
        <Table.Td />
        <Table.Td>{slot}</Table.Td>
        <Table.Td colSpan={view.restSpan}>
          <Group gap="xs" wrap="nowrap">
            {view.progressText !== null ? (
              <ProgressLine text={view.progressText} />
            ) : (
              <Text size="sm" c="dimmed">
                {view.readOnly
                  ? 'Empty'
                  : view.phone
                    ? '+ Tap to upload'
                    : '+ Click or drag to upload'}
              </Text>
            )}
            {!view.readOnly && <span onClick={(e) => e.stopPropagation()}>{props.menu(slot)}</span>}
          </Group>
        </Table.Td>
      </Table.Tr>
    );
  const metadata = row.metadata;
  const pendingText = view.pendingMetadata;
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
  const rename = () => latest.current.rename;
  return (
    <Table.Tr
      data-slot={slot}
      data-occupied="true"
      data-selected={view.selected ? 'true' : undefined}
      data-buffering={view.buffering ? 'true' : undefined}
      data-playing={view.playing ? 'true' : undefined}
      className="fm-slot-row"
      onClick={onRowClick}
      onContextMenu={onContextMenu}
      {...dragHandlers(latest, slot, view.draggable)}
      style={{
        cursor: view.operationRunning ? 'wait' : view.readOnly ? 'pointer' : 'grab',
        opacity: view.dragSource ? 0.4 : 1,
        ...rowStyle,
      }}
      bg={background}
    >
      <Table.Td onClick={(e) => e.stopPropagation()}>
        {view.selectMode && (
          <Checkbox
            aria-label={`Select slot ${slot}`}
            checked={view.selected}
            onChange={() => latest.current.onToggle(slot)}
          />
        )}
      </Table.Td>
      <Table.Td>{slot}</Table.Td>
      <Table.Td
        data-testid={`slot-name-${slot}`}
        style={view.compact ? { whiteSpace: 'normal', minWidth: '6rem' } : undefined}
      >
        {view.progressText !== null ? (
          <ProgressLine text={view.progressText} />
        ) : view.uploading ? (
          <UploadBar channel={props.uploadPercent} slot={slot} />
        ) : view.renaming ? (
          <Group gap={4} wrap="nowrap" onClick={(e) => e.stopPropagation()}>
            <TextInput
              size="xs"
              aria-label={`New name for slot ${slot}`}
              maxLength={16}
              autoFocus
              value={view.renameText}
              onChange={(e) => rename().onChange(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') rename().onConfirm();
                if (e.key === 'Escape') rename().onCancel();
              }}
            />
            <ActionIcon
              size="sm"
              variant="light"
              aria-label="Confirm rename"
              onClick={() => rename().onConfirm()}
            >
              ✓
            </ActionIcon>
            <ActionIcon
              size="sm"
              variant="default"
              aria-label="Cancel rename"
              onClick={() => rename().onCancel()}
            >
              ✕
            </ActionIcon>
          </Group>
        ) : (
          <span
            title={view.readOnly ? undefined : 'Double-click to rename'}
            onDoubleClick={() => !latest.current.readOnly && rename().onStart(slot)}
          >
            {name || cell('—')}
          </span>
        )}
        {view.compact && !view.renaming && (
          <Text component="div" size="xs" data-testid={`slot-details-${slot}`}>
            {cell(slotDetailsLine(row))}
          </Text>
        )}
      </Table.Td>
      <SlotRowActions
        view={{
          slot,
          label,
          hasMetadata: metadata !== undefined,
          playing: view.playing,
          buffering: view.buffering,
          isRom: view.isRom,
          phone: view.phone,
          fewActions: view.fewActions,
          readOnly: view.readOnly,
          menuDeps: view.menuDeps,
        }}
        table={props}
        latest={latest}
      />
      {!view.phone && (
        <Table.Td>
          {cell(
            badge ? (
              <Badge color={badge.color} variant="light" aria-label={`${badge.label} sample`}>
                {badge.short}
              </Badge>
            ) : (
              '—'
            ),
          )}
        </Table.Td>
      )}
      {view.details && (
        <>
          <Table.Td>{cell(formatChannels(metadata?.channels))}</Table.Td>
          <Table.Td>{cell(formatBitDepth(metadata?.format))}</Table.Td>
          <Table.Td>
            {cell(metadata?.samplerate ? formatSampleRateKhz(metadata.samplerate) : '—')}
          </Table.Td>
          <Table.Td>{cell(formatSlotDuration(slotDuration(row)))}</Table.Td>
          <Table.Td>{formatSlotSize(row.size)}</Table.Td>
          <Table.Td>
            {row.usedInProjects.length === 0
              ? '—'
              : row.usedInProjects.map((id) => (
                  <Badge key={id} size="sm" variant="outline" aria-label={`Used in project ${id}`}>
                    P{id}
                  </Badge>
                ))}
          </Table.Td>
        </>
      )}
    </Table.Tr>
  );
}

// the table's props change every render; what the row shows is in `view`
export const SlotRow = memo(
  SlotRowView,
  (a, b) => a.latest === b.latest && sameRowView(a.view, b.view),
);
