// Exports no other file takes: every module's exported declarations, less those some import,
// re-export chain or surface reaches. Test files, indexes and the UI's own config are not asked.
import { relative, sep } from 'node:path';
import ts from 'typescript';
import { TEST_FILE, namespaceNames } from './uses.mjs';

// Files whose exports are read by a tool rather than imported: Vite and Vitest configuration,
// and the fuzz runner's targets (found by their file name, each offering `fuzzTarget`).
const READ_BY_TOOLS = (path, name) =>
  (/\.fuzz\.ts$/.test(path) && name === 'fuzzTarget') || /^[^/]+\.config\.ts$/.test(path);

export function findUnused({ ui, uses, moves, listings, indexes, finder, checker, program }) {
  const used = new Set();
  const markChain = (symbol) => {
    for (let s = symbol, hops = 0; s && hops < 50 && !used.has(s); hops++) {
      used.add(s);
      if (!(s.flags & ts.SymbolFlags.Alias)) break;
      s = checker.getImmediateAliasedSymbol(s);
    }
    if (symbol.flags & ts.SymbolFlags.Alias) used.add(finder.resolved(symbol));
  };
  const mark = (file, name) => {
    const symbol = finder.exportsOf(file).find((s) => s.name === name);
    if (symbol) markChain(symbol);
  };
  const movedTo = new Map(moves.map((m) => [m.entry, m.to]));
  for (const use of uses) {
    if (use.kind === 'export' && indexes.has(use.file)) continue;
    if (use.names === null) {
      for (const symbol of finder.exportsOf(use.target)) markChain(symbol);
      continue;
    }
    for (const entry of use.names) {
      const to = movedTo.get(entry);
      if (to?.namespace) continue;
      mark(to ? to.file : use.target, to ? to.name : entry.name);
    }
  }
  for (const [, listing] of listings) {
    for (const entry of listing.entries) {
      if (entry.namespace) continue;
      mark(entry.file, entry.name);
    }
  }
  // A module object uses the names read off it (`fs.readFile`), wherever it is bound: an
  // `import * as fs` of the module, or an import of the object a surface offers
  // (`import * as fs` and `export { fs }` in an index, `import { fs }` outside). One passed on,
  // spread or otherwise taken whole uses every name of its module.
  const markAll = (file) => {
    for (const symbol of finder.exportsOf(file)) markChain(symbol);
  };
  const readOff = (file, use, binding) => {
    const typed = program.getSourceFile(use.file) === use.source;
    const names = binding ? namespaceNames(use.source, binding, typed ? checker : null) : null;
    if (names === null) markAll(file);
    else for (const { name } of names) mark(file, name);
  };
  const offered = new Map(); // surface -> name -> the module whose object it is
  for (const [surface, listing] of listings) {
    for (const entry of listing.entries.filter((e) => e.namespace)) {
      if (!offered.has(surface)) offered.set(surface, new Map());
      offered.get(surface).set(entry.exported, entry.file);
    }
  }
  for (const use of uses) {
    if (use.kind === 'namespace' && use.names === null && !indexes.has(use.file)) {
      markAll(use.target);
      continue;
    }
    const objects = offered.get(use.target);
    if (!objects || use.names === null) continue;
    for (const entry of use.names) {
      const file = objects.get(entry.name);
      if (!file) continue;
      // Imported by name, the object is read where it is used; re-exported again, or taken by
      // a dynamic import or a type, it is counted whole.
      readOff(file, use, use.kind === 'import' ? entry.element?.name : null);
    }
  }
  for (const { use, entry, to } of moves) {
    if (to.namespace) readOff(to.file, use, use.kind === 'import' ? entry.element?.name : null);
  }

  const unused = [];
  for (const source of program.getSourceFiles()) {
    const file = source.fileName;
    const path = relative(ui, file).split(sep).join('/');
    if (path.startsWith('..') || path.includes('node_modules/')) continue;
    if (source.isDeclarationFile || TEST_FILE.test(file)) continue;
    if (indexes.has(file) && indexes.get(file).kind !== 'inner') continue;
    let referenced = null;
    for (const symbol of finder.exportsOf(file)) {
      if (READ_BY_TOOLS(path, symbol.name)) continue;
      // An inner index's re-exports go with this run; what it declares itself is asked.
      if (indexes.has(file) && symbol.declarations?.every(isReexportSpecifier)) continue;
      if (!declaredIn(symbol, file) || used.has(symbol)) continue;
      referenced ??= referencesIn(source, checker);
      const local = referenced.has(symbol) || referenced.has(finder.resolved(symbol));
      unused.push({ file, name: symbol.name, local });
    }
  }
  return unused;
}

// Whether the export is written in `file` (a declaration or an `export { }` there), as against
// one an `export *` brings in.
function declaredIn(symbol, file) {
  return (symbol.declarations ?? []).some(
    (d) => (ts.isSourceFile(d) ? d.fileName : d.getSourceFile().fileName) === file,
  );
}

const isReexportSpecifier = (d) =>
  ts.isExportSpecifier(d) && Boolean(d.parent.parent.moduleSpecifier);

const NAMED_DECLARATIONS = new Set([
  ts.SyntaxKind.FunctionDeclaration,
  ts.SyntaxKind.ClassDeclaration,
  ts.SyntaxKind.InterfaceDeclaration,
  ts.SyntaxKind.TypeAliasDeclaration,
  ts.SyntaxKind.EnumDeclaration,
  ts.SyntaxKind.VariableDeclaration,
  ts.SyntaxKind.ModuleDeclaration,
]);

// The symbols a file refers to, its declarations' own names and export lists left out.
function referencesIn(source, checker) {
  const found = new Set();
  const visit = (node) => {
    if (ts.isIdentifier(node)) {
      const parent = node.parent;
      const naming = NAMED_DECLARATIONS.has(parent.kind) && parent.name === node;
      if (!naming && !ts.isExportSpecifier(parent)) {
        const symbol = ts.isShorthandPropertyAssignment(parent)
          ? checker.getShorthandAssignmentValueSymbol(parent)
          : checker.getSymbolAtLocation(node);
        // A local reference to an exported declaration names its local symbol.
        if (symbol) found.add(checker.getExportSymbolOfSymbol(symbol)).add(symbol);
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}
