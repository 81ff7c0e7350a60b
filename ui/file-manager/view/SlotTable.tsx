// The slot table: one row per slot with selection, sortable column headers, the metadata
// columns and per-row preview, download and delete; its actions come from the page's context.
import { Checkbox, Table, UnstyledButton, VisuallyHidden } from '@mantine/core';
import {
  memo,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react';
import { useLatest } from '../../core/state/useLatest';
import { SlotRow, rowView } from './SlotRow';
import { RowOperationContext } from './SlotRowActions';
import { useSlotTableActions } from './slotTableActions';
import { useTableFit } from './useTableFit';
import type { SlotTableProps, SlotTableState } from './slotTableProps';
import './slotRows.css';
import type { SortColumn } from '../model/slotView';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import {
  FILE_MANAGER_HELP as HELP,
  nameHeaderHelp,
  slotHeaderHelp,
  type HelpEntry,
} from './fileManagerHelp';

export type { SlotTableProps };

const COLUMNS: [SortColumn, string, HelpEntry | null][] = [
  // the slot column's help names the connected model's slots
  ['slot', 'Slot', null],
  ['name', 'Sample Name', null],
  ['type', 'Type', HELP.typeHeader],
  ['channels', 'Channels', HELP.channelsHeader],
  ['bitDepth', 'Bit Depth', HELP.bitDepthHeader],
  ['sampleRate', 'Sample Rate', HELP.sampleRateHeader],
  ['duration', 'Duration', HELP.durationHeader],
  ['size', 'Size', HELP.sizeHeader],
  ['usedIn', 'Used In', HELP.usedInHeader],
];
/** The columns a narrow table leaves out: its rows say them under the name instead. */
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

const ARROWS = { none: '', ascending: ' ▲', descending: ' ▼' };

const PHONE_COLUMNS = COLUMNS.filter(
  ([column]) => column !== 'type' && !DETAIL_COLUMNS.includes(column),
);
const NARROW_COLUMNS = COLUMNS.filter(([column]) => !DETAIL_COLUMNS.includes(column));

interface SlotTableHeadProps {
  columns: typeof COLUMNS;
  selectMode: boolean;
  tabSelection: SlotTableProps['tabSelection'];
  sortLabel: SlotTableProps['sortLabel'];
  phone: boolean;
  apple: boolean;
  slotRange: SlotTableProps['slotRange'];
  /** The table's latest props, for the header's handlers. */
  latest: RefObject<SlotTableProps>;
}

/** The column headers, drawn again only when the columns, sort or selection box change. */
const SlotTableHead = memo(function SlotTableHead(props: SlotTableHeadProps) {
  const { columns, latest } = props;
  return (
    <Table.Thead>
      <Table.Tr>
        <Table.Th>
          {props.selectMode ? (
            <Help entry={HELP.selectAllBox}>
              <Checkbox
                aria-label="Select all samples in this tab"
                checked={props.tabSelection === 'all'}
                indeterminate={props.tabSelection === 'some'}
                onChange={() => latest.current.onToggleTab()}
              />
            </Help>
          ) : (
            <VisuallyHidden>Select</VisuallyHidden>
          )}
        </Table.Th>
        {columns.map(([column, label, help]) => [
          <Table.Th key={column} aria-sort={props.sortLabel(column)}>
            <Help
              entry={
                help ??
                (column === 'slot' ? slotHeaderHelp(props.slotRange) : nameHeaderHelp(props.apple))
              }
            >
              <UnstyledButton onClick={() => latest.current.onSort(column)} fw={600} fz="sm">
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
  );
});

/**
 * A notice across the table, where the user is looking: as wide as the part of the table in
 * view (a wide table scrolls sideways in a narrower window), so its text wraps inside it.
 */
function DropNoticeRow({ span, children }: { span: number; children: ReactNode }) {
  const inner = useRef<HTMLDivElement>(null);
  const [shownWidth, setShownWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    // the part in view is the narrowest box around the table (the scroll view that clips it)
    let shown: HTMLElement | null = null;
    for (let box = inner.current?.parentElement; box; box = box.parentElement)
      if (box.clientWidth > 0 && (!shown || box.clientWidth < shown.clientWidth)) shown = box;
    if (!shown || typeof ResizeObserver === 'undefined') return;
    const view = shown;
    const measure = () => setShownWidth(view.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(view);
    return () => observer.disconnect();
  }, []);
  return (
    <Table.Tr data-testid="drop-notice-row">
      <Table.Td colSpan={span} style={{ whiteSpace: 'normal' }}>
        <div
          ref={inner}
          style={{
            position: 'sticky',
            left: 0,
            maxWidth: shownWidth ? `calc(${shownWidth}px - 2 * var(--mantine-spacing-md))` : '',
          }}
        >
          {children}
        </div>
      </Table.Td>
    </Table.Tr>
  );
}

/** The table: its state as props, its row actions from `SlotTableActionsContext`. */
export function SlotTable(state: SlotTableState) {
  const props: SlotTableProps = { ...state, ...useSlotTableActions() };
  const frame = useRef<HTMLDivElement>(null);
  const table = useRef<HTMLTableElement>(null);
  // every column while they fit the card, else the details under the name, and then the rarer
  // row actions in the row's menu: never cut at the right
  const fold = useTableFit(frame, table, 3);
  const compact = !props.phone && (props.narrow || fold > 0);
  const fewActions = compact && fold > 1;
  const columns = props.phone ? PHONE_COLUMNS : compact ? NARROW_COLUMNS : COLUMNS;
  const details = !props.phone && !compact;
  // the cells after the slot number: name, actions, type and the detail columns
  const restSpan = columns.length;
  // rows call their handlers through this, so a row drawn in an earlier render stays current
  const latest = useLatest(props);
  const { busy, syncing, loadingMetadata, location } = props;
  const operation = useMemo(
    () => ({ busy, syncing, loadingMetadata, location }),
    [busy, syncing, loadingMetadata, location],
  );
  return (
    <div ref={frame}>
      <Table.ScrollContainer minWidth={details ? 1040 : 0}>
        <Table
          ref={table}
          striped
          highlightOnHover
          stickyHeader
          data-testid="slot-table"
          style={{ whiteSpace: 'nowrap' }}
        >
          <SlotTableHead
            columns={columns}
            selectMode={props.selectMode}
            tabSelection={props.tabSelection}
            sortLabel={props.sortLabel}
            phone={props.phone}
            apple={props.apple}
            slotRange={props.slotRange}
            latest={latest}
          />
          <Table.Tbody>
            <RowOperationContext.Provider value={operation}>
              {props.rows.flatMap((slot) => {
                const row = (
                  <SlotRow
                    key={slot}
                    table={props}
                    latest={latest}
                    view={rowView(props, slot, restSpan, details, compact, fewActions)}
                  />
                );
                // one flat list of keyed rows: the notice coming or going moves no row
                return props.dropNotice?.slot === slot
                  ? [
                      <DropNoticeRow key="drop-notice" span={restSpan + 2}>
                        {props.dropNotice.notice}
                      </DropNoticeRow>,
                      row,
                    ]
                  : [row];
              })}
            </RowOperationContext.Provider>
          </Table.Tbody>
        </Table>
      </Table.ScrollContainer>
    </div>
  );
}
