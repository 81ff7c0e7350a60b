// Where a name an index passes on is declared: following the compiler's alias chain from an
// export to the module that declares it, or to the first module outside a folder it passes through.
import { relative } from 'node:path';
import ts from 'typescript';

export const inside = (folder, file) => {
  const path = relative(folder, file);
  return path !== '' && !path.startsWith('..');
};

export function declarationFinder({ program, checker }) {
  const moduleOf = (file) => {
    const source = program.getSourceFile(file);
    return source && checker.getSymbolAtLocation(source);
  };
  const exportsCache = new Map();
  const exportsOf = (file) => {
    if (!exportsCache.has(file)) {
      const module = moduleOf(file);
      exportsCache.set(file, module ? checker.getExportsOfModule(module) : []);
    }
    return exportsCache.get(file);
  };
  const resolved = (symbol) =>
    symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol;

  // A name is type-only when what it finally names has no value, or a re-export or import on
  // the way made it type-only.
  function isTypeOnly(symbol) {
    for (let s = symbol, hops = 0; s && hops < 50; hops++) {
      if (!(s.flags & ts.SymbolFlags.Alias)) return !(s.flags & ts.SymbolFlags.Value);
      for (const d of s.declarations ?? []) {
        if (ts.isExportSpecifier(d) && (d.isTypeOnly || d.parent.parent.isTypeOnly)) return true;
        if (ts.isImportSpecifier(d) && (d.isTypeOnly || d.parent.parent.isTypeOnly)) return true;
        if (ts.isImportClause(d) && d.isTypeOnly) return true;
      }
      s = checker.getImmediateAliasedSymbol(s);
    }
    return false;
  }

  const fileOfSymbol = (symbol) => {
    const declaration = symbol.declarations?.[0];
    if (!declaration) return null;
    return ts.isSourceFile(declaration)
      ? declaration.fileName
      : declaration.getSourceFile().fileName;
  };

  // The name under which `file` exports `target`, preferring `wanted`.
  function exportNameIn(file, target, wanted) {
    const names = exportsOf(file)
      .filter((s) => s === target || resolved(s) === target)
      .map((s) => s.name);
    if (names.includes(wanted)) return wanted;
    return names.find((n) => n !== 'default') ?? names[0] ?? null;
  }

  // Where `name`, as `file` exports it, comes from, seen from `folder`:
  //   { file, name, typeOnly }            the module inside `folder` that declares it
  //                                       (or the first module outside `folder` it comes through)
  //   { file, namespace: true, typeOnly } it is the module object of `file`
  //   null                                `file` does not export it
  function declarationOf(file, name, folder) {
    const symbol = exportsOf(file).find((s) => s.name === name);
    if (!symbol) return null;
    const typeOnly = isTypeOnly(symbol);
    // The first hop that leaves the folder: the module there is what the folder may name.
    for (let s = symbol, hops = 0; s && hops < 50; hops++) {
      const at = fileOfSymbol(s);
      if (at && !inside(folder, at) && !(s.flags & ts.SymbolFlags.Alias && !isExportHop(s))) {
        if (s.flags & ts.SymbolFlags.Module && !(s.flags & ts.SymbolFlags.Alias)) {
          return { file: at, namespace: true, typeOnly };
        }
        return { file: at, name: s.name, typeOnly };
      }
      if (!(s.flags & ts.SymbolFlags.Alias)) break;
      s = checker.getImmediateAliasedSymbol(s);
    }
    const target = resolved(symbol);
    const at = fileOfSymbol(target);
    if (!at) return null;
    if (target.flags & ts.SymbolFlags.Module && ts.isSourceFile(target.declarations[0])) {
      return { file: at, namespace: true, typeOnly };
    }
    const exported = exportNameIn(at, target, name);
    if (exported === null) return null;
    return { file: at, name: exported, typeOnly };
  }

  // An alias that is itself one of its module's exports (`export { a } from`, `export { a }`),
  // as against an import binding on the way.
  function isExportHop(symbol) {
    return (symbol.declarations ?? []).some((d) => ts.isExportSpecifier(d));
  }

  // The product modules inside `folder` (none of them an index, a test or test support) that
  // declare and export `name`.
  function declarersIn(folder, name, skip) {
    const homes = [];
    for (const source of program.getSourceFiles()) {
      const path = source.fileName;
      if (!inside(folder, path) || skip(path)) continue;
      const symbol = exportsOf(path).find((s) => s.name === name);
      if (!symbol || fileOfSymbol(resolved(symbol)) !== path) continue;
      homes.push({ file: path, name, typeOnly: isTypeOnly(symbol) });
    }
    return homes;
  }

  return { declarationOf, declarersIn, exportsOf, resolved, isTypeOnly, fileOfSymbol, moduleOf };
}
