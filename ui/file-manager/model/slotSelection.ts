// Selection rules of the slot table: what a row click does with the modifier keys, and where
// the arrow keys move the selection. Plain functions so the rules run in Node tests.
import type { SlotCategory, SlotMap } from './slotModel';

export interface SelectionState {
  selected: ReadonlySet<number>;
  lastClicked: number | null;
}

export interface ClickModifiers {
  shift: boolean;
  /** Ctrl, or ⌘ on Apple systems. */
  toggle: boolean;
}

export type ClickOutcome = SelectionState & {
  /** The clicked slot should play (plain click on an occupied row). */
  preview: boolean;
  /** The clicked empty slot should receive a file from the picker. */
  pickFile: boolean;
};

/**
 * A click on a row. `rows` is the shown row order (Shift ranges follow it); in select mode a
 * click ticks or unticks; an empty slot without modifiers asks for a file when uploads are
 * possible.
 */
export function clickRow(
  state: SelectionState,
  slot: number,
  modifiers: ClickModifiers,
  context: { rows: readonly number[]; slotMap: SlotMap; selectMode: boolean; canUpload: boolean },
): ClickOutcome {
  const occupied = context.slotMap.has(slot);
  const keep = { preview: false, pickFile: false };
  if (context.selectMode && !modifiers.shift) {
    if (!occupied) return { ...state, ...keep };
    const selected = new Set(state.selected);
    if (selected.has(slot)) selected.delete(slot);
    else selected.add(slot);
    return { selected, lastClicked: slot, ...keep };
  }
  if (!occupied && context.canUpload && !modifiers.shift && !modifiers.toggle)
    return {
      selected: new Set([slot]),
      lastClicked: state.lastClicked,
      preview: false,
      pickFile: true,
    };
  if (modifiers.shift && state.lastClicked != null) {
    const from = context.rows.indexOf(state.lastClicked);
    const to = context.rows.indexOf(slot);
    if (from >= 0 && to >= 0) {
      const selected = new Set(state.selected);
      const [a, b] = from < to ? [from, to] : [to, from];
      for (const s of context.rows.slice(a, b + 1)) if (context.slotMap.has(s)) selected.add(s);
      return { selected, lastClicked: state.lastClicked, ...keep };
    }
  }
  if (modifiers.toggle) {
    const selected = new Set(state.selected);
    if (selected.has(slot)) selected.delete(slot);
    else if (occupied) selected.add(slot);
    return { selected, lastClicked: slot, ...keep };
  }
  if (!occupied) return { selected: new Set(), lastClicked: state.lastClicked, ...keep };
  return { selected: new Set([slot]), lastClicked: slot, preview: true, pickFile: false };
}

/**
 * Left/Right: the neighbouring category (no wrap-around) and its first occupied slot (first
 * used one with "Show only used"), or null for the slot when it has none. Null when there is
 * no neighbour in that direction.
 */
export function neighbourCategory(
  table: readonly SlotCategory[],
  activeTab: string,
  direction: -1 | 1,
  slotMap: SlotMap,
  onlyUsed: boolean,
): { tab: string; slot: number | null } | null {
  const index = Math.max(
    0,
    table.findIndex((c) => c.name === activeTab),
  );
  const next = table[index + direction];
  if (!next) return null;
  for (let slot = next.start; slot <= next.end; slot++) {
    const row = slotMap.get(slot);
    if (row && (!onlyUsed || row.usedInProjects.length > 0)) return { tab: next.name, slot };
  }
  return { tab: next.name, slot: null };
}

/** Up/Down: the next occupied row after `current` in the shown order, or null at the end. */
export function neighbourRow(
  rows: readonly number[],
  slotMap: SlotMap,
  current: number,
  direction: -1 | 1,
): number | null {
  const at = rows.indexOf(current);
  if (at < 0) return null;
  for (let i = at + direction; i >= 0 && i < rows.length; i += direction)
    if (slotMap.has(rows[i])) return rows[i];
  return null;
}

/**
 * The selection once the list has settled: only occupied slots stay. The same set comes back
 * when nothing had to go, so a caller can skip the update.
 */
export function occupiedSelection(
  selected: ReadonlySet<number>,
  slotMap: SlotMap,
): ReadonlySet<number> {
  if ([...selected].every((s) => slotMap.has(s))) return selected;
  return new Set([...selected].filter((s) => slotMap.has(s)));
}

/**
 * What the tour's demonstration selects: the first three occupied shown rows, or nothing when
 * fewer than two exist (a selection of one would not show the bulk menu).
 */
export function demonstrationSelection(rows: readonly number[], slotMap: SlotMap): number[] {
  const occupied = rows.filter((s) => slotMap.has(s)).slice(0, 3);
  return occupied.length >= 2 ? occupied : [];
}
