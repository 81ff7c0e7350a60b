// Reading the newest firmware version off the maker's download page in one forward pass:
// script and style blocks go, tags become spaces, then the words of the text are walked
// once. Every search moves forward only, so a page costs a few passes over its length
// whatever it holds (unclosed tags, a page of "<", numbers without end).

/** Characters the reader looked at, so tests can count its work. */
export const firmwarePageWork = { scanned: 0 };

// ASCII letters in lower case, nothing else changed: the text keeps its length, so places
// found in it are places in the page (a full toLowerCase may change the length).
const asciiLower = (text: string) => text.replace(/[A-Z]+/g, (run) => run.toLowerCase());

/**
 * The next place of `needle` at or after `from`, for `from` that never goes back. The last
 * answer is kept, so no stretch of the text is searched twice.
 */
function forwardFinder(lower: string, needle: string): (from: number) => number {
  let found = -2;
  return (from) => {
    if (found === -1 || found >= from) return found;
    found = lower.indexOf(needle, from);
    firmwarePageWork.scanned += (found === -1 ? lower.length : found + needle.length) - from;
    return found;
  };
}

/** Each run from `open` to the first `close` after it (any case) becomes one space. */
function withoutBlocks(text: string, open: string, close: string): string {
  const lower = asciiLower(text);
  const nextOpen = forwardFinder(lower, open);
  const nextClose = forwardFinder(lower, close);
  const kept: string[] = [];
  let at = 0;
  for (;;) {
    const start = nextOpen(at);
    if (start === -1) break;
    const end = nextClose(start + open.length);
    // No end after this opening means none after any later one either.
    if (end === -1) break;
    kept.push(text.slice(at, start), ' ');
    at = end + close.length;
  }
  kept.push(text.slice(at));
  return kept.join('');
}

/** The page's text: script and style blocks removed, every tag replaced by a space. */
export function pageText(html: string): string {
  const text = withoutBlocks(withoutBlocks(html, '<script', '</script>'), '<style', '</style>');
  return withoutBlocks(text, '<', '>');
}

const isWordCode = (c: number) =>
  (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
const isDigitCode = (c: number) => c >= 48 && c <= 57;
const SPACE = /\s/;

/** The words of a text (runs of letters, digits and "_") and what lies between them. */
interface Words {
  count: number;
  start: Int32Array;
  end: Int32Array;
  /** All digits. */
  digits: Uint8Array;
  /** The next word follows after exactly one ".". */
  dotNext: Uint8Array;
  /** The next word follows after white space only. */
  spaceNext: Uint8Array;
}

function wordsOf(text: string): Words {
  let capacity = 64;
  let start = new Int32Array(capacity);
  let end = new Int32Array(capacity);
  let digits = new Uint8Array(capacity);
  let count = 0;
  const grow = () => {
    capacity *= 2;
    const s = new Int32Array(capacity);
    const e = new Int32Array(capacity);
    const d = new Uint8Array(capacity);
    s.set(start);
    e.set(end);
    d.set(digits);
    [start, end, digits] = [s, e, d];
  };
  let at = 0;
  while (at < text.length) {
    if (!isWordCode(text.charCodeAt(at))) {
      at++;
      continue;
    }
    if (count === capacity) grow();
    start[count] = at;
    let allDigits = 1;
    for (; at < text.length && isWordCode(text.charCodeAt(at)); at++)
      if (!isDigitCode(text.charCodeAt(at))) allDigits = 0;
    end[count] = at;
    digits[count] = allDigits;
    count++;
  }
  firmwarePageWork.scanned += text.length;
  const dotNext = new Uint8Array(count);
  const spaceNext = new Uint8Array(count);
  for (let k = 0; k + 1 < count; k++) {
    const from = end[k];
    const to = start[k + 1];
    dotNext[k] = to - from === 1 && text.charCodeAt(from) === 46 ? 1 : 0;
    let i = from;
    while (i < to && SPACE.test(text[i])) i++;
    firmwarePageWork.scanned += i - from;
    spaceNext[k] = i === to ? 1 : 0;
  }
  return { count, start, end, digits, dotNext, spaceNext };
}

/**
 * The version that starts at word `k` (digits "." digits, and a third "." digits part when
 * there is one), as the index of its last word; -1 when none starts there.
 */
function versionEnd(w: Words, k: number): number {
  if (k + 1 >= w.count || !w.digits[k] || !w.dotNext[k] || !w.digits[k + 1]) return -1;
  return k + 2 < w.count && w.dotNext[k + 1] && w.digits[k + 2] ? k + 2 : k + 1;
}

const digitWord = (w: Words, k: number, length: number) =>
  k < w.count && w.digits[k] === 1 && w.end[k] - w.start[k] === length;

/** A date YYYY.MM.DD made of the words from `k` on. */
const dateAt = (w: Words, k: number) =>
  digitWord(w, k, 4) &&
  w.dotNext[k] === 1 &&
  digitWord(w, k + 1, 2) &&
  w.dotNext[k + 1] === 1 &&
  digitWord(w, k + 2, 2);

/**
 * The newest firmware version a download page names: the first version followed by a
 * release date (1.3.2 2025.08.14), else the first two- or three-part number whose first
 * part is below 1000, else null.
 */
export function parseFirmwareVersion(html: string): string | null {
  const text = pageText(html);
  const w = wordsOf(text);
  const versionText = (k: number, last: number) => text.slice(w.start[k], w.end[last]);
  for (let k = 0; k < w.count; k++) {
    const last = versionEnd(w, k);
    if (last !== -1 && w.spaceNext[last] && dateAt(w, last + 1)) return versionText(k, last);
  }
  for (let k = 0; k < w.count; k++) {
    const last = versionEnd(w, k);
    if (last === -1) continue;
    if (Number(text.slice(w.start[k], w.end[k])) < 1000) return versionText(k, last);
    // Numbers are read left to right without overlap: the next starts after this one.
    k = last;
  }
  return null;
}
