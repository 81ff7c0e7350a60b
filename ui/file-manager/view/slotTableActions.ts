// The slot table's row actions, handed down by the page through a context instead of props.
import { createContext, useContext } from 'react';
import type { SlotTableActions } from './slotTableProps';

export const SlotTableActionsContext = createContext<SlotTableActions | null>(null);

/** The names of the actions, for code that splits a full set of table props. */
export const SLOT_TABLE_ACTIONS = [
  'onToggle',
  'onToggleTab',
  'isRom',
  'onSort',
  'onPlay',
  'onDownload',
  'onEdit',
  'onDelete',
  'onRowClick',
  'rowDrag',
  'menu',
  'onContextMenu',
  'rename',
] as const satisfies readonly (keyof SlotTableActions)[];

/** The row actions of the page drawing the table. */
export function useSlotTableActions(): SlotTableActions {
  const actions = useContext(SlotTableActionsContext);
  if (!actions) throw new Error('The slot table is drawn inside SlotTableActionsContext.');
  return actions;
}
