// A text another service wrote, shortened to what a notice or an alert can show: a service's
// message of thousands of characters is cut, never shown whole.

/** Characters of a service's own message shown to the user; the rest is left out. */
export const SERVICE_TEXT_LIMIT = 300;

/**
 * `text` whole when it has at most `limit` characters, else its first characters up to a
 * word's end near the limit (never inside a surrogate pair) followed by "…".
 */
export function cutServiceText(text: string, limit = SERVICE_TEXT_LIMIT): string {
  const points = Array.from(text);
  if (points.length <= limit) return text;
  let kept = points.slice(0, limit - 1).join('');
  const space = kept.lastIndexOf(' ');
  if (space >= limit * 0.8) kept = kept.slice(0, space);
  return `${kept.trimEnd()}…`;
}
