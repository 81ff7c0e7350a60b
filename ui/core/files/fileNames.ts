// One rule for turning a name (a device sound, a stem, a note, a project) into a file name,
// used wherever a name is handed to another tool or written into an archive or a folder, so a
// name such as "Kick B/2" never becomes a folder or an escape from one.

// Characters no common file system takes in a name, and the control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;
const RESERVED = /^(con|prn|aux|nul|com\d|lpt\d)$/i;
const MAX_BASE_LENGTH = 100;

/** The last part of a path, with either separator: the file name a user chose. */
export const fileNameOfPath = (path: string): string => path.split(/[\\/]/).pop() || path;

/** A file base name from any name: no separators or unsafe characters, never empty. */
export function safeFileBaseName(name: string, fallback: string): string {
  let base = name
    .replace(UNSAFE, '_')
    .replace(/^[\s.]+|[\s.]+$/g, '')
    .slice(0, MAX_BASE_LENGTH)
    .trim();
  if (RESERVED.test(base)) base = `${base}_`;
  return base === '' ? fallback : base;
}

/** The longest file name a message shows whole, in visible characters. */
export const SHOWN_NAME_LENGTH = 80;

/**
 * A file name as a message shows it: whole up to `max` visible characters, otherwise its start
 * and its end (where the extension is) around an ellipsis.
 */
export function shownFileName(name: string, max = SHOWN_NAME_LENGTH): string {
  const characters = visibleCharacters(name);
  if (characters.length <= max) return name;
  const tail = Math.floor((max - 1) / 3);
  const head = max - 1 - tail;
  return `${characters.slice(0, head).join('')}…${characters.slice(-tail).join('')}`;
}

/** The text split into the characters a reader sees: an emoji with its modifiers is one. */
export function visibleCharacters(text: string): string[] {
  const Segmenter = (
    Intl as {
      Segmenter?: new (
        locale?: string,
        options?: { granularity: 'grapheme' },
      ) => { segment(text: string): Iterable<{ segment: string }> };
    }
  ).Segmenter;
  if (!Segmenter) return Array.from(text);
  return Array.from(
    new Segmenter(undefined, { granularity: 'grapheme' }).segment(text),
    (s) => s.segment,
  );
}

/** Each visible character outside `allowed` (a one-character test) becomes one "_". */
export function replaceDisallowedCharacters(text: string, allowed: RegExp): string {
  return visibleCharacters(text)
    .map((c) => (allowed.test(c) ? c : '_'))
    .join('');
}
