// Each device keeps its own selection and select mode while the program runs, so switching
// between devices (or to the demo device) and back finds the selection as it was.
export interface RememberedSelection {
  selectedSlots: number[];
  selectMode: boolean;
}

const memory = new Map<string, RememberedSelection>();

export function deviceSelectionKey(device: {
  mock: boolean;
  product: string | null;
  serial: string | null;
}): string {
  if (device.mock) return `mock:${device.product ?? ''}`;
  return device.serial ? `device:${device.serial}` : 'disconnected';
}

export function recallSelection(key: string): RememberedSelection {
  return memory.get(key) ?? { selectedSlots: [], selectMode: false };
}

/** Stores the selection under the key; select mode is kept off for an empty selection. */
export function rememberSelection(
  key: string,
  selected: Iterable<number>,
  selectMode: boolean,
): void {
  const selectedSlots = [...selected];
  memory.set(key, { selectedSlots, selectMode: selectMode && selectedSlots.length > 0 });
}

/** The header box: ticks every occupied shown row, or clears them when all are ticked. */
export function toggleTabSelection(
  selected: ReadonlySet<number>,
  shownOccupied: readonly number[],
): { next: Set<number>; state: 'none' | 'some' | 'all' } {
  const ticked = shownOccupied.filter((s) => selected.has(s)).length;
  const state = ticked === 0 ? 'none' : ticked === shownOccupied.length ? 'all' : ('some' as const);
  const next = new Set(selected);
  if (state === 'all') for (const s of shownOccupied) next.delete(s);
  else for (const s of shownOccupied) next.add(s);
  return { next, state };
}
