// What the slot table is given: its rows and the page's state a row shows as props, the row
// actions through `SlotTableActionsContext`.
import type React from 'react';
import type { ReactNode } from 'react';
import type { ProgressChannel } from '../../core/state/progressChannel';
import type { NumberRange } from '../../device';
import type { PlaybackLocation } from '../loader/FileManagerController';
import type { SlotMap } from '../model/slotModel';
import type { SortColumn } from '../model/slotView';

export interface SlotTableState {
  rows: number[];
  slotMap: SlotMap;
  selected: Set<number>;
  /** Row check boxes and the header box are shown in select mode only. */
  selectMode: boolean;
  tabSelection: 'none' | 'some' | 'all';
  loadingMetadata: boolean;
  playingSlot: number | null;
  bufferingSlot: number | null;
  restoring: { slot: number; text: string } | null;
  busy: boolean;
  /** The slot list is being re-read: row actions wait for it. */
  syncing: boolean;
  /** Where previews play; device playback waits for background reading. */
  location: PlaybackLocation;
  sortLabel: (column: SortColumn) => 'none' | 'ascending' | 'descending';
  /** Row actions are hidden (demo device: nothing is written or played). */
  readOnly: boolean;
  dragSource: number | null;
  dropTarget: number | null;
  /** Progress text of a running slot operation, per row. */
  operation: {
    sourceSlot: number;
    targetSlot: number;
    sourceText: string;
    targetText: string;
  } | null;
  /** The slot being uploaded to; its bar shows `uploadPercent`. */
  upload: { slot: number } | null;
  uploadPercent: ProgressChannel<number> | null;
  /**
   * The page's values a row menu shows besides its row (selection, playing slot, the open
   * menu...): the row whose menu is open is drawn again when one of them changes.
   */
  menuDeps: readonly unknown[];
  /** The slot whose row menu is open, or null. */
  openMenuSlot: number | null;
  /** Narrow windows drop the detail columns (channels to used-in). */
  narrow: boolean;
  /** Phones also drop the type column and name things for touch. */
  phone: boolean;
  /** Shortcut texts name ⌘ rather than Ctrl. */
  apple: boolean;
  /** The slots the connected model has, as the slot column's help names them. */
  slotRange: NumberRange;
  /** The slot a waiting sample was opened from, marked in orange. */
  originSlot: number | null;
  /** A notice shown across the table just above the row of `slot` (a drop's files not sent). */
  dropNotice?: { slot: number; notice: ReactNode } | null;
}

/** What the rows do, and the inline rename they show: given by the page through a context. */
export interface SlotTableActions {
  onToggle: (slot: number) => void;
  onToggleTab: () => void;
  isRom: (slot: number) => boolean;
  onSort: (column: SortColumn) => void;
  onPlay: (slot: number) => void;
  onDownload: (slot: number) => void;
  onEdit: (slot: number) => void;
  onDelete: (slot: number) => void;
  onRowClick: (slot: number, event: React.MouseEvent) => void;
  /** Drag-and-drop handlers of a row. */
  rowDrag: (slot: number) => object;
  /** The row menu of a slot; why its button is unavailable comes from `RowMenuBlocked`. */
  menu: (slot: number) => ReactNode;
  onContextMenu: (slot: number) => void;
  rename: {
    slot: number | null;
    text: string;
    onStart: (slot: number) => void;
    onChange: (text: string) => void;
    onConfirm: () => void;
    onCancel: () => void;
  };
}

export type SlotTableProps = SlotTableState & SlotTableActions;
