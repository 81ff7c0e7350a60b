// SFZ instrument text: comments, headers and opcodes, read by one forward scan so
// hostile text costs time in proportion to its length.

export interface SfzSection {
  header: string;
  opcodes: Record<string, string>;
}

/** Opcode names that end the value before them; any other "name=" stays inside a value. */
export const SFZ_KNOWN_OPCODES = [
  'sample',
  'lokey',
  'hikey',
  'key',
  'pitch_keycenter',
  'lovel',
  'hivel',
  'loop_mode',
  'loop_start',
  'loop_end',
  'loopmode',
  'loopstart',
  'loopend',
  'tune',
  'transpose',
  'pitch',
  'volume',
  'pan',
  'offset',
  'end',
  'default_path',
  'group_label',
  'region_label',
  'seq_length',
  'seq_position',
  'trigger',
] as const;

const KNOWN = new Set<string>(SFZ_KNOWN_OPCODES);

/** Replaces block comments, "//" comments and ";" comments with a blank each. */
function stripComments(text: string): string {
  const parts: string[] = [];
  let copied = 0;
  let at = 0;
  while (at < text.length) {
    const char = text[at];
    const block = char === '/' && text[at + 1] === '*';
    const line = (char === '/' && text[at + 1] === '/') || char === ';';
    if (!block && !line) {
      at++;
      continue;
    }
    parts.push(text.slice(copied, at), ' ');
    if (block) {
      const close = text.indexOf('*/', at + 2);
      at = close < 0 ? text.length : close + 2;
    } else {
      const newline = text.indexOf('\n', at);
      at = newline < 0 ? text.length : newline;
    }
    copied = at;
  }
  parts.push(text.slice(copied));
  return parts.join('');
}

function isLetter(char: string | undefined): boolean {
  return char !== undefined && ((char >= 'a' && char <= 'z') || (char >= 'A' && char <= 'Z'));
}

function isNameChar(char: string | undefined): boolean {
  return isLetter(char) || (char !== undefined && ((char >= '0' && char <= '9') || char === '_'));
}

function isSpace(char: string | undefined): boolean {
  return (
    char === ' ' ||
    char === '\t' ||
    char === '\n' ||
    char === '\r' ||
    char === '\f' ||
    char === '\v'
  );
}

/** Length of a "<letters>" header tag at `at`, or 0. */
function headerLength(text: string, at: number): number {
  if (text[at] !== '<') return 0;
  let end = at + 1;
  while (isLetter(text[end])) end++;
  return end > at + 1 && text[end] === '>' ? end + 1 - at : 0;
}

/** Where the name of a "name=" starting at `at` ends (at the "="), or -1. */
function opcodeNameEnd(text: string, at: number, limit: number): number {
  let end = at;
  while (end < limit && isNameChar(text[end])) end++;
  return end > at && text[end] === '=' ? end : -1;
}

function parseSection(text: string, start: number, end: number): Record<string, string> {
  const opcodes: Record<string, string> = {};
  let at = start;
  while (at < end) {
    // Find the next opcode name: a name preceded by the section start or whitespace.
    if (!isNameChar(text[at]) || (at > start && isNameChar(text[at - 1]))) {
      at++;
      continue;
    }
    const nameEnd = opcodeNameEnd(text, at, end);
    if (nameEnd < 0) {
      at++;
      continue;
    }
    const name = text.slice(at, nameEnd).toLowerCase();
    // The value runs to whitespace followed by a known "name=", to a "<", or to the
    // section end, so sample names may hold blanks.
    const valueStart = nameEnd + 1;
    let valueEnd = end;
    let scan = valueStart;
    while (scan < end) {
      if (text[scan] === '<') {
        valueEnd = scan;
        break;
      }
      if (isSpace(text[scan])) {
        let next = scan;
        while (next < end && isSpace(text[next])) next++;
        const candidateEnd = opcodeNameEnd(text, next, end);
        if (candidateEnd >= 0 && KNOWN.has(text.slice(next, candidateEnd).toLowerCase())) {
          valueEnd = scan;
          break;
        }
        scan = next;
      } else {
        scan++;
      }
    }
    opcodes[name] = text.slice(valueStart, valueEnd).trim();
    at = valueEnd;
  }
  return opcodes;
}

export function parseSfzText(source: string): SfzSection[] {
  const text = stripComments(source);
  const tags: { header: string; at: number; length: number }[] = [];
  for (let at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1)) {
    const length = headerLength(text, at);
    if (length > 0)
      tags.push({ header: text.slice(at + 1, at + length - 1).toLowerCase(), at, length });
  }
  return tags.map((tag, index) => {
    const end = index + 1 < tags.length ? tags[index + 1].at : text.length;
    return { header: tag.header, opcodes: parseSection(text, tag.at + tag.length, end) };
  });
}

const SEMITONES: Readonly<Record<string, number>> = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };

/** A MIDI note from a number ("60") or a note name ("c#4", "db4", "a-1"; "c4" is 60). */
export function sfzNoteNumber(value: string): number | undefined {
  const text = value.trim();
  if (/^-?\d+$/.test(text)) return Number.parseInt(text, 10);
  const match = /^([a-g])([#sb]?)(-?\d+)$/i.exec(text);
  if (!match) return undefined;
  const accidental =
    match[2] === '#' || match[2].toLowerCase() === 's' ? 1 : match[2] === 'b' ? -1 : 0;
  return (Number.parseInt(match[3], 10) + 1) * 12 + SEMITONES[match[1].toLowerCase()] + accidental;
}
