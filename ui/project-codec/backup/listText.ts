// Lists of slot numbers and project names as a sentence says them, however long the list.
/** How many numbers a sentence names before it counts the rest. */
export const LISTED_NUMBERS = 10;

/**
 * Slot numbers or project names for a sentence: the first ten, then "and 490 more", so a file
 * listing hundreds never makes a line of hundreds. `joined` "and" ends the list with "and".
 */
export function cappedList(items: readonly string[], joined: 'and' | 'comma' = 'comma'): string {
  if (items.length > LISTED_NUMBERS)
    return `${items.slice(0, LISTED_NUMBERS).join(', ')} and ${items.length - LISTED_NUMBERS} more`;
  return joined === 'and' ? joinAnd([...items]) : items.join(', ');
}

/** Items joined with commas and a final "and". */
export function joinAnd(items: string[]): string {
  return items.length < 2
    ? (items[0] ?? '')
    : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}
