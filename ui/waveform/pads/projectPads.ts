// A project's 4 × 3 pad grid: keypad labels, pad tooltips and how long a pad shows as playing.

/** Labels by zero-based grid position, read row by row from the top left. */
export const PAD_KEYPAD_LABELS = ['7', '8', '9', '4', '5', '6', '1', '2', '3', '.', '0', 'ENTER'];
/** The project's "no offset" value. */
export const UNSET_OFFSET = 4294967295;

/** How long a project pad shows as playing after a click, in milliseconds. */
export function projectPadPlayMs(
  cached: { duration: number; nativeRate: number } | null,
  startOffset: number,
  endOffset: number,
): number {
  if (!cached) return 2000;
  const offsetsSet = startOffset !== UNSET_OFFSET && endOffset !== UNSET_OFFSET;
  if (offsetsSet && endOffset > startOffset)
    return ((endOffset - startOffset) / cached.nativeRate) * 1000;
  return cached.duration * 1000;
}

/** Tooltip of a project pad with a sound. */
export function projectPadTitle(soundId: number, name: string | undefined): string {
  if (soundId >= 1000) return `Supertone ${soundId - 1000}`;
  return name ? `${soundId}: ${name}` : `Sound ${soundId}`;
}
