// Decides, from every use, what each folder's index offers and where each import should point:
// a folder's index offers the names other folders import from it, each straight from the module
// that declares it; the folder's own files import those modules, never an index of their own
// folder; an index below a folder's index passes nothing on (its importers go to the module, or
// from another folder to the folder's index).
import { dirname, join, relative, sep } from 'node:path';
import ts from 'typescript';
import { inside } from './declarations.mjs';
import { TEST_FILE, TEST_SUPPORT } from './uses.mjs';

// Every index.ts under ui/: a surface (a top folder's index, or a test helper's), or an inner
// index, whose re-exports go away.
export function classifyIndexes(ui, indexFiles) {
  const byFile = new Map();
  for (const file of indexFiles) {
    const parts = relative(ui, file).split(sep);
    if (parts.includes('testing')) {
      byFile.set(file, { file, kind: 'helper', home: dirname(file) });
    } else if (parts.length === 2) {
      byFile.set(file, { file, kind: 'folder', home: dirname(file), folder: parts[0] });
    }
  }
  for (const file of indexFiles) {
    if (byFile.has(file)) continue;
    let owner = null;
    for (let dir = dirname(dirname(file)); !owner && inside(ui, join(dir, 'x'));) {
      owner = byFile.get(join(dir, 'index.ts')) ?? null;
      if (dir === ui) break;
      dir = dirname(dir);
    }
    const home = owner ? owner.home : join(ui, relative(ui, file).split(sep)[0]);
    byFile.set(file, { file, kind: 'inner', home, owner: owner?.file ?? null });
  }
  return byFile;
}

// Whether `statement` passes names on from another module: `export { ... } from`.
const isReexport = (statement) => ts.isExportDeclaration(statement) && statement.moduleSpecifier;

export function plan({ uses, indexes, finder, indexSources }) {
  const wanted = new Map(
    [...indexes.values()].filter((i) => i.kind !== 'inner').map((i) => [i.file, new Map()]),
  );
  const keepsAll = new Map(); // surface -> the use that takes the whole module
  const moves = []; // { use, entry, to: { file, name, typeOnly, namespace } }
  const problems = [];
  // The uses an index makes itself are what the tool rewrites; they do not count.
  const own = (use) => indexes.has(use.file) && use.kind === 'export' && isReexport(use.node);

  // surface -> name -> { by: the first importer, hint: where an inner index had it from }
  const want = (surface, name, use, hint) => {
    const names = wanted.get(surface);
    if (!names.has(name)) names.set(name, { by: use.file, hint: null });
    if (hint && !names.get(name).hint) names.get(name).hint = hint;
  };

  // Where `name`, imported by `use.file` from `target`, should be taken from.
  function route(use, target, name, depth = 0) {
    const index = indexes.get(target);
    if (!index || depth > 4) return { file: target, name };
    const from = use.file;
    if (index.kind !== 'inner' && !inside(index.home, from)) return { file: target, name };
    if (index.kind === 'inner' && index.owner && !inside(index.home, from)) {
      const hint = declarationOf(target, name, index.home);
      return { ...route(use, index.owner, name, depth + 1), hint };
    }
    const declared = declarationOf(target, name, index.home);
    if (!declared) return null;
    if (declared.file === target) return { file: target, name };
    if (!inside(index.home, declared.file)) {
      return declared.namespace ? declared : route(use, declared.file, declared.name, depth + 1);
    }
    return declared;
  }

  function declarationOf(target, name, home) {
    const found = finder.declarationOf(target, name, home);
    if (found) return found;
    // A name the index does not offer yet (a merge brought a new importer): the one product
    // module of the folder that declares it.
    const helper = [...indexes.values()].some((i) => i.kind === 'helper' && i.home === home);
    const skip = (p) => (helper ? TEST_FILE : TEST_SUPPORT).test(p) || indexes.has(p);
    const homes = finder.declarersIn(home, name, skip);
    return homes.length === 1 ? homes[0] : null;
  }

  for (const use of uses) {
    if (own(use) || !indexes.has(use.target) || use.kind === 'mock') continue;
    const index = indexes.get(use.target);
    if (use.names === null) {
      if (index.kind !== 'inner' && !inside(index.home, use.file)) {
        if (!keepsAll.has(use.target)) keepsAll.set(use.target, use);
      } else {
        problems.push(
          `${use.file}: takes the whole of ${use.target}, which the tool cannot re-point`,
        );
      }
      continue;
    }
    for (const entry of use.names) {
      const to = route(use, use.target, entry.name);
      if (!to) {
        const why = indexes.get(use.target).kind === 'inner' ? 'an inner index' : 'its folder';
        problems.push(
          `${use.file} imports ${entry.name} from ${use.target}, declared nowhere in ${why}`,
        );
        continue;
      }
      const surface = wanted.has(to.file) && indexes.get(to.file);
      if (surface && !inside(surface.home, use.file) && !to.namespace) {
        want(to.file, to.name, use, to.hint);
      }
      if (to.file !== use.target || to.name !== entry.name) moves.push({ use, entry, to });
    }
  }

  // What each surface lists: each wanted name from the module that declares it.
  const listings = new Map();
  for (const [surface, names] of wanted) {
    const index = indexes.get(surface);
    const all = keepsAll.has(surface);
    const take = all ? finder.exportsOf(surface).map((s) => s.name) : [...names.keys()];
    const entries = [];
    for (const name of take.sort()) {
      const declared =
        finder.declarationOf(surface, name, index.home) ??
        names.get(name)?.hint ??
        declarationOf(surface, name, index.home);
      if (!declared || declared.file === surface) {
        problems.push(
          `${surface} cannot offer ${name} (imported by ${names.get(name)?.by ?? 'a whole-module use'}): ` +
            (declared
              ? 'it is declared in the index itself'
              : 'no single module of the folder declares it'),
        );
        continue;
      }
      if (!inside(index.home, declared.file)) {
        // A name is offered once, by the folder that declares it.
        problems.push(
          `${surface} passes on ${name} from ${declared.file}: importers take it from there`,
        );
        continue;
      }
      entries.push({ exported: name, ...declared });
    }
    listings.set(surface, { entries, keepsAll: all ? keepsAll.get(surface) : null });
  }

  // Inner indexes: their re-exports go; an index left with nothing else goes too.
  const inner = [...indexes.values()]
    .filter((i) => i.kind === 'inner')
    .filter((i) => indexSources(i.file))
    .map((i) => {
      const source = indexSources(i.file);
      const reexports = source.statements.filter(isReexport);
      const rest = source.statements.filter((s) => !isReexport(s));
      return { ...i, reexports, remove: rest.length === 0 };
    })
    .filter((i) => i.reexports.length > 0);

  return { listings, moves, inner, problems, wanted };
}
