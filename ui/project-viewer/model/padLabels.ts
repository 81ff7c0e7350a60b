// The device's key labels of the twelve pads and the on-screen order they give.

const KEY_LABELS: Readonly<Record<number, string>> = {
  1: '7',
  2: '8',
  3: '9',
  7: '1',
  8: '2',
  9: '3',
  10: '.',
  11: '0',
  12: 'ENTER',
};

/** Bottom key row first, as the pads sit on the device. */
const KEY_ORDER = ['.', '0', 'ENTER', '1', '2', '3', '4', '5', '6', '7', '8', '9'];

/** Label of pad `padNumber` (1 … 12) as printed on the device. */
export function padKeyLabel(padNumber: number): string {
  return KEY_LABELS[padNumber] ?? String(padNumber);
}

/** Position of a pad in key order; 999 when its label is not a key. */
export function padSortIndex(padNumber: number): number {
  const index = KEY_ORDER.indexOf(padKeyLabel(padNumber));
  return index < 0 ? 999 : index;
}
