// `npm run name-exports` on a small UI tree: every index names its exports, a tool's index keeps
// only what is imported from it (adding what it lacked), the tree type-checks, and a second run
// changes nothing.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import ts from 'typescript';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const script = join(__dirname, '..', 'scripts', 'name-index-exports.mjs');

const FILES: Record<string, string> = {
  'ui/tsconfig.json': JSON.stringify({
    compilerOptions: {
      target: 'ES2021',
      module: 'ESNext',
      moduleResolution: 'bundler',
      strict: true,
      isolatedModules: true,
      noEmit: true,
      types: [],
    },
    include: ['.'],
  }),
  'ui/core/values.ts': [
    'export const one = 1;',
    'export type Two = number;',
    'export interface Three { n: number }',
    'export class Four {}',
    'export enum Five { A }',
    'export default 6;',
  ].join('\n'),
  'ui/core/aliases.ts': [
    "export type { Four as FourOnlyType } from './values';",
    "export { one as uno } from './values';",
  ].join('\n'),
  'ui/core/index.ts': [
    '// The foundation.',
    "export * from './values';",
    "export * from './aliases';",
    "export * as values from './values';",
    "export { one } from './values';",
  ].join('\n'),
  'ui/batch/state.ts': [
    'export const used = 1;',
    'export const dropped = 2;',
    'export type UsedType = string;',
    'export type DroppedType = number;',
  ].join('\n'),
  'ui/batch/register.ts': [
    'export function registerBatch(): void {}',
    'export const unusedHelper = 0;',
    'const laterImport = () => 1;',
    'export { laterImport };',
    'export interface LaterType { n: number }',
  ].join('\n'),
  'ui/batch/inner/index.ts': "export * from '../state';",
  'ui/batch/index.ts': [
    '// The batch tool: state, registration and a helper.',
    "export * from './state';",
    "export { registerBatch, unusedHelper } from './register';",
  ].join('\n'),
  'ui/batch/inner/reader.ts': "import { dropped } from '../index';\nexport const d = dropped;",
  'ui/shell/app/integrations.ts': "import { registerBatch } from '../../batch';\nregisterBatch();",
  'ui/shell/uses.ts': [
    "import { one, Four, Five, uno, values, type Two, type Three, type FourOnlyType } from '../core';",
    'export const all = [one, new Four(), Five.A, uno, values.one];',
    'export type All = [Two, Three, FourOnlyType];',
  ].join('\n'),
  'e2e/page.ts': [
    "import type { UsedType } from '../ui/batch';",
    "import { laterImport, type LaterType } from '../ui/batch';",
    'export const later: [number, LaterType?] = [laterImport()];',
    'export async function read(): Promise<UsedType> {',
    "  const { used } = await import('../ui/batch');",
    '  return String(used);',
    '}',
  ].join('\n'),
};
const INDEXES = ['ui/core/index.ts', 'ui/batch/index.ts', 'ui/batch/inner/index.ts'];

let root: string;
const at = (path: string) => join(root, path);
const read = (path: string) => readFileSync(at(path), 'utf8');

function run(...flags: string[]) {
  const args = [script, '--ui', at('ui'), '--scan', at('ui'), '--scan', at('e2e'), ...flags];
  return spawnSync(process.execPath, args, { encoding: 'utf8' });
}

// Type-checks the tree and lists what each index exports, as the compiler sees it.
function compile() {
  const files = Object.keys(FILES).filter((f) => f.endsWith('.ts'));
  const program = ts.createProgram(files.map(at), {
    target: ts.ScriptTarget.ES2021,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    strict: true,
    isolatedModules: true,
    noEmit: true,
    types: [],
  });
  const checker = program.getTypeChecker();
  const diagnostics = ts
    .getPreEmitDiagnostics(program)
    .map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  const exports = Object.fromEntries(
    INDEXES.map((path) => {
      const symbol = checker.getSymbolAtLocation(program.getSourceFile(at(path))!)!;
      return [
        path,
        checker
          .getExportsOfModule(symbol)
          .map((s) => s.name)
          .sort(),
      ];
    }),
  );
  return { diagnostics, exports };
}

describe('npm run name-exports', () => {
  let before: ReturnType<typeof compile>;
  let firstRun: ReturnType<typeof run>;

  beforeAll(() => {
    root = mkdtempSync(join(tmpdir(), 'name-exports-'));
    for (const [path, text] of Object.entries(FILES)) {
      mkdirSync(dirname(at(path)), { recursive: true });
      writeFileSync(at(path), text + '\n');
    }
    before = compile();
    firstRun = run();
  });
  afterAll(() => rmSync(root, { recursive: true, force: true }));

  it('starts from a tree that compiles but for two names the tool index does not offer', () => {
    expect(before.diagnostics).toEqual([
      expect.stringContaining("no exported member 'laterImport'"),
      expect.stringContaining("no exported member 'LaterType'"),
    ]);
    expect(firstRun.status).toBe(0);
  });

  it('leaves no export * and the tree still compiles, type-only names marked', () => {
    for (const path of INDEXES) expect(read(path)).not.toMatch(/export (type )?\*/);
    expect(compile().diagnostics).toEqual([]);
  });

  it('keeps every name of core and of an index inside a tool', () => {
    const after = compile().exports;
    expect(after['ui/core/index.ts']).toEqual(before.exports['ui/core/index.ts']);
    expect(after['ui/batch/inner/index.ts']).toEqual(before.exports['ui/batch/inner/index.ts']);
  });

  it("trims a tool's index to the names imported from it, adds those it lacked, and says so", () => {
    expect(compile().exports['ui/batch/index.ts']).toEqual(
      ['LaterType', 'UsedType', 'dropped', 'laterImport', 'registerBatch', 'used'].sort(),
    );
    expect(firstRun.stdout).toMatch(/imported names added \(LaterType, laterImport\)/);
    expect(firstRun.stdout).toMatch(
      /ui\/batch\/index\.ts: .*dropped \(DroppedType, unusedHelper\)/,
    );
    expect(read('ui/batch/index.ts')).toMatch(/^\/\/ What ui\/batch offers/);
  });

  it('changes nothing when run again, and --check agrees', () => {
    const texts = INDEXES.map(read);
    const again = run();
    expect(again.stdout).toContain('0 rewritten');
    expect(INDEXES.map(read)).toEqual(texts);
    expect(run('--check').status).toBe(0);
  });

  it('--check reports a due rewrite with exit 1 and writes nothing', () => {
    writeFileSync(at('ui/batch/index.ts'), FILES['ui/batch/index.ts'] + '\n');
    const result = run('--check');
    expect(result.status).toBe(1);
    expect(result.stdout).toContain('ui/batch/index.ts');
    expect(read('ui/batch/index.ts')).toBe(FILES['ui/batch/index.ts'] + '\n');
  });
});
