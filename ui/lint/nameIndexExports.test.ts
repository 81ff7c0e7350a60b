// `npm run name-exports` on a small UI tree: each folder's index offers exactly what other folders
// import from it, each name from the module that declares it; an index inside a folder passes
// nothing on; files inside a folder import its modules, not its own index; a test helper keeps
// what tests take; the tree still type-checks; a second run changes nothing; unused exports are
// named and fail --check.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import ts from 'typescript';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const script = join(__dirname, '..', 'scripts', 'name-index-exports.mjs');

const lines = (...text: string[]) => text.join('\n');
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
  'ui/.prettierrc': JSON.stringify({ singleQuote: true, printWidth: 100, trailingComma: 'all' }),
  // The foundation: a plain module, a module of aliases, an inner index of hand-offs.
  'ui/core/values.ts': lines(
    'export const one = 1;',
    'export type Two = number;',
    'export interface Three { n: number }',
    'export class Four {}',
    'export enum Five { A }',
    'export const log = (text: string) => text;',
  ),
  'ui/core/aliases.ts': lines(
    "export type { Four as FourOnlyType } from './values';",
    "export { one as uno } from './values';",
  ),
  'ui/core/handoffs/route.ts': 'export const editorRoute = "/editor";\nexport type Route = string;',
  'ui/core/handoffs/index.ts': "export { editorRoute, type Route } from './route';",
  // A folder without an index that an import still names (its index went on another branch).
  'ui/core/widgets/knob.ts': 'export const knob = 1;',
  'ui/core/index.ts': lines(
    '// The foundation.',
    "export * from './values';",
    "export * from './aliases';",
    "export * as values from './values';",
    "export { editorRoute, type Route } from './handoffs';",
  ),
  // A service whose index repeats an inner index's list.
  'ui/audio/wav/reader.ts': lines(
    'export const readWav = () => 1;',
    'export type WavInfo = { rate: number };',
    'export const betweenModules = 2;',
    'export const forItsTests = 3;',
  ),
  'ui/audio/wav/index.ts':
    "export { readWav, type WavInfo, betweenModules, forItsTests } from './reader';",
  'ui/audio/index.ts':
    "export { readWav, type WavInfo, betweenModules, forItsTests } from './wav';",
  'ui/audio/player.ts': "import { betweenModules } from './wav';\nvoid betweenModules;",
  'ui/audio/reader.test.ts': "import { forItsTests } from '.';\nvoid forItsTests;",
  'ui/audio/emulated.test.ts':
    "import { Emulator } from '../testing/emulator';\nvoid new Emulator();",
  // A test helper: it keeps what tests outside it take.
  'ui/testing/emulator/emulator.ts': 'export class Emulator {}\nexport const spare = 1;',
  'ui/testing/emulator/index.ts': "export { Emulator, spare } from './emulator';",
  'ui/testing/emulator/own.test.ts': "import { spare } from '.';\nvoid spare;",
  // A tool.
  'ui/batch/state.ts': lines(
    'export const used = 1;',
    'export const dropped = 2;',
    'export type UsedType = string;',
    'export type DroppedType = number;',
  ),
  'ui/batch/register.ts': lines(
    'export function registerBatch(): void {}',
    'export const unusedHelper = 0;',
    'const laterImport = () => 1;',
    'export { laterImport };',
    'export interface LaterType { n: number }',
  ),
  'ui/batch/index.ts': lines(
    '// The batch tool: state, registration and a helper.',
    "export * from './state';",
    "export { registerBatch, unusedHelper } from './register';",
  ),
  'ui/batch/inner/reader.ts': "import { dropped } from '../index';\nvoid dropped;",
  'ui/shell/app/integrations.ts': "import { registerBatch } from '../../batch';\nregisterBatch();",
  'ui/shell/uses.ts': lines(
    "import { one, Four, Five, uno, values, type Two, type Three, type FourOnlyType } from '../core';",
    "import { readWav, type WavInfo } from '../audio';",
    "import { editorRoute, type Route } from '../core/handoffs';",
    "import * as core from '../core';",
    "import { knob } from '../core/widgets';",
    'void [one, new Four(), Five.A, uno, values.one, readWav(), editorRoute, core.log, knob];',
    'type All = [Two, Three, FourOnlyType, WavInfo, Route];',
  ),
  // A bridge that offers a module object: only the names read off it, or reachable through the
  // type it is passed as, are used; naming its type takes nothing.
  'ui/host/fs.ts': lines(
    'export const readFile = () => 1;',
    'export const stat = () => 2;',
    'export const truncate = () => 3;',
    'export const copyFile = () => 4;',
  ),
  'ui/host/index.ts': "import * as hostFs from './fs';\nexport { hostFs };",
  'ui/shell/files.ts': lines(
    "import { hostFs } from '../host';",
    'type AllOfIt = typeof hostFs;',
    "const sizeOf = (io: Pick<typeof hostFs, 'stat'>) => io.stat();",
    'void [hostFs.readFile(), sizeOf(hostFs)];',
  ),
  'e2e/page.ts': lines(
    "import type { UsedType } from '../ui/batch';",
    "import { laterImport, type LaterType } from '../ui/batch';",
    'export const later: [number, LaterType?] = [laterImport()];',
    'export async function read(): Promise<UsedType> {',
    "  const { used } = await import('../ui/batch');",
    '  return String(used);',
    '}',
  ),
};
const SURFACES = [
  'ui/core/index.ts',
  'ui/audio/index.ts',
  'ui/batch/index.ts',
  'ui/testing/emulator/index.ts',
];

let root: string;
const at = (path: string) => join(root, path);
const read = (path: string) => readFileSync(at(path), 'utf8');

function run(...flags: string[]) {
  const args = [script, '--ui', at('ui'), '--scan', at('ui'), '--scan', at('e2e'), ...flags];
  return spawnSync(process.execPath, args, { encoding: 'utf8' });
}

// Type-checks the tree and lists what each surface exports, as the compiler sees it.
function compile() {
  const files = Object.keys(FILES).filter((f) => f.endsWith('.ts') && existsSync(at(f)));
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
    SURFACES.map((path) => {
      const symbol = checker.getSymbolAtLocation(program.getSourceFile(at(path))!)!;
      const names = checker.getExportsOfModule(symbol).map((s) => s.name);
      return [path, names.sort()];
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

  it('starts from a tree that compiles but for an index that went and two names not offered', () => {
    expect(before.diagnostics).toEqual([
      expect.stringContaining("no exported member 'laterImport'"),
      expect.stringContaining("no exported member 'LaterType'"),
      expect.stringContaining("Cannot find module '../core/widgets'"),
    ]);
    expect(firstRun.status).toBe(0);
  });

  it('offers from each index exactly what other folders import, and the tree compiles', () => {
    expect(compile().diagnostics).toEqual([]);
    expect(compile().exports).toEqual({
      'ui/core/index.ts': [
        'Five',
        'Four',
        'FourOnlyType',
        'Route',
        'Three',
        'Two',
        'editorRoute',
        'knob',
        'log',
        'one',
        'uno',
        'values',
      ],
      'ui/audio/index.ts': ['WavInfo', 'readWav'],
      'ui/batch/index.ts': ['LaterType', 'UsedType', 'laterImport', 'registerBatch', 'used'],
      'ui/testing/emulator/index.ts': ['Emulator'],
    });
    for (const path of SURFACES) expect(read(path)).not.toMatch(/export (type )?\*/);
  });

  it('lists each name from the module that declares it, once', () => {
    expect(read('ui/audio/index.ts')).toContain(
      "export { readWav, type WavInfo } from './wav/reader';",
    );
    expect(read('ui/core/index.ts')).toContain(
      "export { editorRoute, type Route } from './handoffs/route';",
    );
    expect(read('ui/core/index.ts')).toMatch(
      /type Four as FourOnlyType,[^}]*one as uno,\s*\} from '.\/values';/,
    );
    expect(read('ui/core/index.ts')).toMatch(/import \* as values from '.\/values';/);
    expect(existsSync(at('ui/audio/wav/index.ts'))).toBe(false);
    expect(existsSync(at('ui/core/handoffs/index.ts'))).toBe(false);
  });

  it("points a folder's own files at its modules, and other folders at the folder's index", () => {
    expect(read('ui/audio/player.ts')).toContain("import { betweenModules } from './wav/reader';");
    expect(read('ui/audio/reader.test.ts')).toContain(
      "import { forItsTests } from './wav/reader';",
    );
    expect(read('ui/batch/inner/reader.ts')).toContain("import { dropped } from '../state';");
    expect(read('ui/testing/emulator/own.test.ts')).toContain("from './emulator';");
    expect(read('ui/shell/uses.ts')).toMatch(/import \{[^}]*editorRoute[^}]*\} from '..\/core';/);
    expect(read('ui/shell/uses.ts')).not.toContain('core/handoffs');
    expect(read('ui/shell/uses.ts')).not.toContain('core/widgets');
    expect(read('ui/core/index.ts')).toContain("export { knob } from './widgets/knob';");
  });

  it('says what it added and which exports nothing takes', () => {
    expect(firstRun.stdout).toContain(
      'ui/batch/index.ts: 6 names offered, 5 imported from outside -> 5',
    );
    expect(firstRun.stdout).toContain('unused export: ui/batch/register.ts unusedHelper');
    expect(firstRun.stdout).toContain('unused export: ui/batch/state.ts DroppedType');
    expect(firstRun.stdout).not.toContain('unused export: ui/audio');
    expect(firstRun.stdout).toContain('unused export: ui/host/fs.ts truncate');
    expect(firstRun.stdout).toContain('unused export: ui/host/fs.ts copyFile');
    expect(firstRun.stdout).not.toMatch(/unused export: ui\/host\/fs\.ts (readFile|stat)\b/);
  });

  it('changes nothing when run again; --check fails only on the unused exports until they go', () => {
    const texts = SURFACES.map(read);
    expect(run().stdout).toContain('0 files rewritten');
    expect(SURFACES.map(read)).toEqual(texts);
    const dirty = run('--check');
    expect(dirty.status).toBe(1);
    expect(dirty.stdout).toContain('0 files to rewrite');
    writeFileSync(
      at('ui/batch/state.ts'),
      'export const used = 1;\nexport type UsedType = string;\n',
    );
    writeFileSync(at('ui/batch/inner/reader.ts'), 'export {};\n');
    writeFileSync(
      at('ui/batch/register.ts'),
      lines(
        'export function registerBatch(): void {}',
        'const laterImport = () => 1;',
        'export { laterImport };',
        'export interface LaterType { n: number }',
      ) + '\n',
    );
    writeFileSync(
      at('ui/host/fs.ts'),
      'export const readFile = () => 1;\nexport const stat = () => 2;\n',
    );
    // The index now lists the renamed names from the module that declares them.
    rmSync(at('ui/core/aliases.ts'));
    const clean = run('--check');
    expect(clean.stdout).toContain('0 unused exports');
    expect(clean.status).toBe(0);
  });

  it("refuses an index that passes on another folder's name", () => {
    const index = read('ui/audio/index.ts');
    writeFileSync(at('ui/audio/index.ts'), index + "export { one } from '../core';\n");
    writeFileSync(at('ui/shell/cross.ts'), "import { one } from '../audio';\nvoid one;\n");
    const result = run('--check');
    rmSync(at('ui/shell/cross.ts'));
    writeFileSync(at('ui/audio/index.ts'), index);
    expect(result.status).toBe(1);
    expect(result.stdout).toMatch(
      /problem: ui\/audio\/index\.ts passes on one from ui\/core\/index\.ts/,
    );
  });

  it('--check reports a due rewrite with exit 1 and writes nothing', () => {
    const stale =
      "export { readWav, type WavInfo } from './wav/reader';\nexport const extra = 1;\n";
    writeFileSync(at('ui/audio/index.ts'), stale);
    const result = run('--check');
    expect(result.status).toBe(1);
    expect(result.stdout).toContain('ui/audio/index.ts: to rewrite');
    expect(read('ui/audio/index.ts')).toBe(stale);
  });
});
