// The UI's sources draw no character beyond the Basic Multilingual Plane (emoji and the like):
// the fonts the program ships have none, and many systems have no font that does, so such a
// character shows as an empty box. Pictures are line drawings (the core's LineIcon) instead.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(__dirname, '..');
const SKIPPED = new Set(['node_modules', 'dist', 'generated', 'testing']);

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return SKIPPED.has(entry.name) ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Each line of `text` holding a character past U+FFFF, as "line: character". */
function charactersPastThePlane(text: string): string[] {
  return text
    .split('\n')
    .flatMap((line, i) =>
      [...line]
        .filter((c) => (c.codePointAt(0) ?? 0) > 0xffff)
        .map((c) => `${i + 1}: ${c} (U+${c.codePointAt(0)!.toString(16).toUpperCase()})`),
    );
}

describe('characters the UI draws', () => {
  it('finds a character past the plane, and none in the plane', () => {
    expect(charactersPastThePlane('ok ✓ ☾ é №\nlocked 🔒')).toEqual(['2: 🔒 (U+1F512)']);
  });

  it('are all within the Basic Multilingual Plane in every source file', () => {
    const found = sources(root).flatMap((file) =>
      charactersPastThePlane(readFileSync(file, 'utf8')).map(
        (hit) => `${relative(root, file)}:${hit}`,
      ),
    );
    expect(found).toEqual([]);
  });
});
