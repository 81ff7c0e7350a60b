/* global console, process */
// Keeps every index.ts under ui/ to what it offers. A folder's index (ui/core, ui/device, a tool,
// ...) and a test helper's (ui/testing/device-emulator) list exactly the names files outside
// that folder import from them, each straight from the module that declares it; files inside a
// folder import its modules, never its own index; an index deeper in a folder passes nothing on
// (its re-exports go, and the index with them when nothing else is in it). Imports are scanned in
// ui/, e2e/ and bench/. It also names every export that no other file takes.
//
//   node scripts/name-index-exports.mjs          rewrite the indexes and the imports, print them
//   node scripts/name-index-exports.mjs --check  change nothing; exit 1 if a rewrite is due, a
//                                                name cannot be offered or an export is unused
//   --counts                                     print every surface's figures, changed or not
//   --local                                      also name the exports used only in their file
//   --ui DIR, --scan DIR (repeatable)            another UI folder and the folders whose imports
//                                                count (by default ui/, e2e/ and bench/)
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve as resolvePath, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as prettier from 'prettier';
import { declarationFinder } from './surfaces/declarations.mjs';
import { classifyIndexes, plan } from './surfaces/plan.mjs';
import {
  applyEdits,
  renderSurface,
  rewriteImporter,
  withoutReexports,
} from './surfaces/rewrite.mjs';
import { findUnused } from './surfaces/unused.mjs';
import { collectUses, loadProgram, walk } from './surfaces/uses.mjs';

const args = process.argv.slice(2);
const valuesOf = (flag) => args.flatMap((a, i) => (a === flag && args[i + 1] ? [args[i + 1]] : []));
const ui = resolvePath(valuesOf('--ui')[0] ?? join(dirname(fileURLToPath(import.meta.url)), '..'));
const repo = join(ui, '..');
const scanned = valuesOf('--scan').map((d) => resolvePath(d));
const SCANNED = scanned.length ? scanned : [ui, join(repo, 'e2e'), join(repo, 'bench')];
const check = args.includes('--check');
const rel = (path) => relative(repo, path).split(sep).join('/');

const context = loadProgram(ui);
const { program } = context;
const uses = collectUses(
  SCANNED.flatMap((dir) => walk(dir)),
  { ...context, ui },
);
// The index.ts files, and the ones imports still name after they went.
const indexFiles = [
  ...new Set([
    ...walk(ui).filter((f) => f.endsWith(`${sep}index.ts`)),
    ...uses.filter((u) => u.missing).map((u) => u.target),
  ]),
];
const indexes = classifyIndexes(ui, indexFiles);
const finder = declarationFinder(context);
const indexSources = (file) => program.getSourceFile(file);
const planned = plan({ ui, uses, indexes, finder, indexSources });

// --- New texts ----------------------------------------------------------------------------------

const writes = new Map(); // file -> text, or null to remove
for (const [file, listing] of planned.listings) {
  writes.set(file, renderSurface(ui, indexes.get(file), listing));
}
for (const inner of planned.inner) {
  writes.set(inner.file, withoutReexports(indexSources(inner.file), inner));
}
const movesByFile = new Map();
for (const move of planned.moves) {
  if (!movesByFile.has(move.use.file)) movesByFile.set(move.use.file, []);
  movesByFile.get(move.use.file).push(move);
}
for (const [file, moves] of movesByFile) {
  const source = moves[0].use.source;
  const edits = rewriteImporter(file, source, moves, context.resolve, planned.problems);
  writes.set(file, applyEdits(source.text, edits));
}

const changed = [];
for (const [file, text] of writes) {
  const original = existsSync(file) ? readFileSync(file, 'utf8') : null;
  if (text === null) {
    changed.push({ file, removed: true });
    continue;
  }
  const formatted = await prettier.format(text, {
    ...(await prettier.resolveConfig(file)),
    filepath: file,
  });
  if (formatted !== original) changed.push({ file, text: formatted });
}

// --- Report -------------------------------------------------------------------------------------

const counts = [];
for (const [file, listing] of planned.listings) {
  const before = finder.exportsOf(file).length;
  const outside = planned.wanted.get(file).size;
  counts.push({ file: rel(file), before, outside, after: listing.entries.length });
}
const unused = findUnused({ ui, ...planned, indexes, finder, uses, ...context });

for (const c of counts.sort((a, b) => (a.file < b.file ? -1 : 1))) {
  if (c.before !== c.after || args.includes('--counts')) {
    console.log(
      `${c.file}: ${c.before} names offered, ${c.outside} imported from outside -> ${c.after}`,
    );
  }
}
for (const { file, removed } of changed) {
  console.log(
    `${rel(file)}: ${removed ? 'removed (an inner index with nothing else in it)' : check ? 'to rewrite' : 'rewritten'}`,
  );
}
for (const problem of planned.problems)
  console.log(`problem: ${problem.replaceAll(repo + sep, '')}`);
const dead = unused.filter((u) => !u.local);
const localOnly = unused.filter((u) => u.local);
for (const u of dead)
  console.log(`unused export: ${rel(u.file)} ${u.name} (used nowhere: remove it)`);
if (args.includes('--local')) {
  for (const u of localOnly)
    console.log(`export used only in its own file: ${rel(u.file)} ${u.name}`);
}
const total = (key) => counts.reduce((sum, c) => sum + c[key], 0);
console.log(
  `${counts.length} surfaces offer ${total('before')} names, ${total('outside')} imported from outside, ` +
    `${total('after')} after; ${changed.length} files ${check ? 'to rewrite' : 'rewritten'}; ` +
    `${planned.problems.length} problems; ${dead.length} unused exports ` +
    `(and ${localOnly.length} used only in their own file).`,
);

if (!check) {
  for (const { file, text, removed } of changed) {
    if (removed) rmSync(file);
    else writeFileSync(file, text);
  }
}
const failed = planned.problems.length > 0 || (check && (changed.length > 0 || dead.length > 0));
if (failed) process.exit(1);
