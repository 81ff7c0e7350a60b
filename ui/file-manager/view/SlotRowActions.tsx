// The action buttons of a slot row (play, edit, download, the row menu, delete). They follow the
// page's operation state through a context of their own, so an operation starting or ending
// draws these buttons again and not the whole of every row.
import { ActionIcon, Group, Loader, Table } from '@mantine/core';
import { createContext, memo, useContext, useMemo, type RefObject } from 'react';
import type { PlaybackLocation } from '../loader/FileManagerController';
import { rowActionBlock, rowActionLabel } from './rowActionBlock';
import { RowMenuBlocked } from './SlotRowMenu';
import type { SlotTableProps } from './slotTableProps';

/** What of the page's state can hold a row's actions back. */
export interface RowOperationState {
  /** A slot operation, a download, a restore or an optimise is running. */
  busy: boolean;
  /** The slot list is being re-read. */
  syncing: boolean;
  loadingMetadata: boolean;
  location: PlaybackLocation;
}

export const RowOperationContext = createContext<RowOperationState>({
  busy: false,
  syncing: false,
  loadingMetadata: false,
  location: 'device',
});

/** Everything the buttons show besides the operation state, compared value by value. */
export interface RowActionsView {
  slot: number;
  /** The sound's name as the buttons' accessible names use it. */
  label: string;
  hasMetadata: boolean;
  playing: boolean;
  buffering: boolean;
  isRom: boolean;
  phone: boolean;
  /** Play and the row's menu only (the menu holds the rest): a table short of room. */
  fewActions: boolean;
  readOnly: boolean;
  /** What the row menu shows besides the row, when it is open (see the row's view). */
  menuDeps: readonly unknown[];
}

interface SlotRowActionsProps {
  view: RowActionsView;
  /**
   * The table's props of the render that last drew these buttons: its row menu. A closed
   * menu shows nothing of the page but why it waits, and an open one is drawn again with
   * every change of what it shows (`menuDeps`).
   */
  table: SlotTableProps;
  /** The table's latest props, for handlers. */
  latest: RefObject<SlotTableProps>;
}

function SlotRowActionsView({ view, table, latest }: SlotRowActionsProps) {
  const operation = useContext(RowOperationContext);
  const { slot, label } = view;
  const blocked = rowActionBlock({
    operating: operation.busy,
    syncing: operation.syncing,
    loadingMetadata: operation.loadingMetadata,
    location: operation.location,
    hasMetadata: view.hasMetadata,
  });
  const busyReason = operation.busy ? 'Operation in progress...' : undefined;
  // made again only when the buttons' own view changes: the operation state reaches the
  // menu's button through `RowMenuBlocked`, and the menu itself is not drawn again for it
  const menu = useMemo(() => table.menu(slot), [view]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <Table.Td onClick={(e) => e.stopPropagation()}>
      <Group
        gap={4}
        wrap="nowrap"
        display={view.readOnly ? 'none' : undefined}
        className={view.phone ? undefined : 'fm-row-actions'}
      >
        <ActionIcon
          variant="light"
          aria-label={rowActionLabel(
            view.phone
              ? view.playing
                ? `Stop preview for slot ${slot}`
                : `Preview slot ${slot}`
              : `${view.playing ? 'Stop' : 'Play'} ${label}`,
            'Play sample',
            blocked,
          )}
          title={blocked ?? (view.playing ? 'Stop playback' : 'Play sample')}
          disabled={blocked !== null}
          onClick={() => latest.current.onPlay(slot)}
        >
          {view.buffering ? <Loader size="xs" /> : view.playing ? '■' : '▶'}
        </ActionIcon>
        {!view.fewActions && (
          <>
            <ActionIcon
              variant="light"
              aria-label={rowActionLabel(
                `Edit ${label} in the sample editor`,
                'Edit sample',
                blocked,
              )}
              title={blocked ?? 'Edit sample in editor'}
              disabled={blocked !== null}
              onClick={() => latest.current.onEdit(slot)}
            >
              ✎
            </ActionIcon>
            <ActionIcon
              variant="light"
              aria-label={`Download ${label}`}
              title={busyReason}
              disabled={operation.busy}
              onClick={() => latest.current.onDownload(slot)}
            >
              ⤓
            </ActionIcon>
          </>
        )}
        <RowMenuBlocked.Provider value={blocked}>{menu}</RowMenuBlocked.Provider>
        {!view.isRom && !view.fewActions && (
          <ActionIcon
            variant="light"
            color="red"
            aria-label={`Delete ${label}`}
            title={busyReason}
            disabled={operation.busy}
            onClick={() => latest.current.onDelete(slot)}
          >
            ✕
          </ActionIcon>
        )}
      </Group>
    </Table.Td>
  );
}

export const sameList = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((v, i) => Object.is(v, b[i]));

function sameActionsView(a: RowActionsView, b: RowActionsView): boolean {
  for (const key of Object.keys(a) as (keyof RowActionsView)[]) {
    if (key === 'menuDeps') {
      if (!sameList(a.menuDeps, b.menuDeps)) return false;
    } else if (!Object.is(a[key], b[key])) return false;
  }
  return true;
}

export const SlotRowActions = memo(
  SlotRowActionsView,
  (a, b) => a.latest === b.latest && sameActionsView(a.view, b.view),
);
