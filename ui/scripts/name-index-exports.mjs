/* global console, process */
// Makes every index.ts under ui/ name what it offers: each `export * from` becomes an explicit
// list of the names that module exports (types marked `type`), and a tool's index keeps only the
// names some file other than that index imports from it (ui/, e2e/ and bench/ are scanned), and
// gains any such name it lacks from the one module of the tool that declares it.
// Services, core, host and the test helpers keep every name. Running it again changes nothing.
//
//   node scripts/name-index-exports.mjs          rewrite the index files, print what changed
//   node scripts/name-index-exports.mjs --check  change nothing, exit 1 if a rewrite is due
//   --ui DIR, --scan DIR (repeatable)            another UI folder and the folders whose imports
//                                                count (by default ui/, e2e/ and bench/)
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve as resolvePath, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import * as prettier from 'prettier';
import { TOOLS } from '../lint/layers.js';

const args = process.argv.slice(2);
const valuesOf = (flag) => args.flatMap((a, i) => (a === flag && args[i + 1] ? [args[i + 1]] : []));
const ui = resolvePath(valuesOf('--ui')[0] ?? join(dirname(fileURLToPath(import.meta.url)), '..'));
const repo = join(ui, '..');
const scanned = valuesOf('--scan').map((d) => resolvePath(d));
const SCANNED = scanned.length ? scanned : [ui, join(repo, 'e2e'), join(repo, 'bench')];
const SKIPPED_DIRS = new Set(['node_modules', 'dist', 'coverage', 'generated', 'out', 'build']);
const SOURCE = /\.(ts|tsx|mts|cts|js|mjs|jsx)$/;
const check = args.includes('--check');

function walk(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || SKIPPED_DIRS.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) walk(path, out);
    else if (SOURCE.test(entry.name) && !entry.name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

const rel = (path) => relative(repo, path).split(sep).join('/');
const toolOf = (indexPath) => {
  const parts = relative(ui, indexPath).split(sep);
  return parts.length === 2 && TOOLS.includes(parts[0]) ? parts[0] : null;
};

const config = ts.getParsedCommandLineOfConfigFile(
  join(ui, 'tsconfig.json'),
  {},
  {
    ...ts.sys,
    onUnRecoverableConfigFileDiagnostic: (d) => {
      throw new Error(ts.flattenDiagnosticMessageText(d.messageText, '\n'));
    },
  },
);
const options = config.options;
const sources = SCANNED.flatMap((dir) => walk(dir));
const indexFiles = walk(ui).filter((f) => f.endsWith(`${sep}index.ts`));
const program = ts.createProgram([...new Set([...config.fileNames, ...indexFiles])], options);
const checker = program.getTypeChecker();

function resolve(specifier, fromFile) {
  const { resolvedModule } = ts.resolveModuleName(specifier, fromFile, options, ts.sys);
  return resolvedModule ? resolvedModule.resolvedFileName : null;
}

// --- What each tool's index is asked for -------------------------------------------------------

const toolIndexes = new Map(
  indexFiles.filter(toolOf).map((f) => [f, { names: new Set(), by: new Map() }]),
);

function bindingNames(pattern) {
  if (!ts.isObjectBindingPattern(pattern)) return null;
  const names = [];
  for (const element of pattern.elements) {
    if (element.dotDotDotToken) return null;
    const key = element.propertyName ?? element.name;
    if (!ts.isIdentifier(key) && !ts.isStringLiteral(key)) return null;
    names.push(key.text);
  }
  return names;
}

// The names a dynamic `import('x')` is read for, or null when the whole module is taken.
function dynamicImportNames(call) {
  let node = call.parent;
  while (ts.isParenthesizedExpression(node) || ts.isAwaitExpression(node)) node = node.parent;
  if (ts.isPropertyAccessExpression(node)) return [node.name.text];
  if (ts.isVariableDeclaration(node) && node.initializer) return bindingNames(node.name);
  return null;
}

function noteUse(file, specifier, names, where) {
  const target = resolve(specifier, file);
  const wanted = target && toolIndexes.get(target);
  if (!wanted || target === file) return;
  if (names === null) {
    wanted.everything = wanted.everything ?? `${rel(file)} (${where})`;
  } else {
    for (const name of names) {
      wanted.names.add(name);
      if (!wanted.by.has(name)) wanted.by.set(name, rel(file));
    }
  }
}

for (const file of sources) {
  const text = readFileSync(file, 'utf8');
  const kind = file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, kind);
  const visit = (node) => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.importClause;
      const names = [];
      let whole = false;
      if (clause?.name) names.push('default');
      const bindings = clause?.namedBindings;
      if (bindings && ts.isNamespaceImport(bindings)) whole = true;
      if (bindings && ts.isNamedImports(bindings)) {
        for (const s of bindings.elements) names.push((s.propertyName ?? s.name).text);
      }
      noteUse(file, node.moduleSpecifier.text, whole ? null : names, 'import * as');
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier) {
      const clause = node.exportClause;
      const names =
        clause && ts.isNamedExports(clause)
          ? clause.elements.map((s) => (s.propertyName ?? s.name).text)
          : null;
      noteUse(file, node.moduleSpecifier.text, names, 'export *');
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteralLike(node.arguments[0])
    ) {
      noteUse(file, node.arguments[0].text, dynamicImportNames(node), 'import()');
    } else if (
      ts.isImportTypeNode(node) &&
      ts.isLiteralTypeNode(node.argument) &&
      ts.isStringLiteral(node.argument.literal)
    ) {
      const q = node.qualifier;
      const first = q && (ts.isIdentifier(q) ? q : leftmost(q));
      noteUse(file, node.argument.literal.text, first ? [first.text] : null, 'import type');
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}

function leftmost(name) {
  while (ts.isQualifiedName(name)) name = name.left;
  return name;
}

// --- Rewriting one index ----------------------------------------------------------------------

// A name is type-only when what it finally names has no value, or when a re-export on the way
// made it type-only.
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

function exportedNames(statement) {
  const clause = statement.exportClause;
  if (clause && ts.isNamedExports(clause)) return clause.elements.map((s) => s.name.text);
  if (clause && ts.isNamespaceExport(clause)) return [clause.name.text];
  return [];
}

function localExportNames(source) {
  const names = [];
  for (const st of source.statements) {
    if (ts.isExportDeclaration(st)) names.push(...exportedNames(st));
    else if (
      ts.canHaveModifiers(st) &&
      ts.getModifiers(st)?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)
    ) {
      if (st.name && ts.isIdentifier(st.name)) names.push(st.name.text);
      if (ts.isVariableStatement(st)) {
        for (const d of st.declarationList.declarations) {
          if (ts.isIdentifier(d.name)) names.push(d.name.text);
        }
      }
    }
  }
  return new Set(names);
}

const inside = (folder, file) => !relative(folder, file).startsWith('..');
const TEST_SUPPORT = /\.test\.tsx?$|\.fuzz\.ts$|\/testing\//;

// Names imported from a tool's index that it does not offer (a merge brought a new importer,
// say) are added from the one product module of the tool that declares them.
function missingExports(indexPath, wanted, source) {
  const found = { text: '', restored: [], unfound: [] };
  if (!wanted || wanted.everything) return found;
  const index = checker.getSymbolAtLocation(source);
  const offered = new Set(checker.getExportsOfModule(index).map((s) => s.name));
  const folder = dirname(indexPath);
  const byModule = new Map();
  for (const name of [...wanted.names].sort()) {
    if (name === 'default' || offered.has(name)) continue;
    const homes = [];
    for (const file of program.getSourceFiles()) {
      const path = file.fileName;
      if (path === indexPath || !inside(folder, path) || TEST_SUPPORT.test(path)) continue;
      const module = checker.getSymbolAtLocation(file);
      const symbol = module && checker.getExportsOfModule(module).find((s) => s.name === name);
      if (!symbol) continue;
      const target =
        symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol;
      if (!target.declarations?.some((d) => d.getSourceFile() === file)) continue;
      homes.push({ path, typeOnly: isTypeOnly(symbol) });
    }
    if (homes.length !== 1) {
      const why = homes.length ? 'declared in several modules' : 'declared nowhere in the tool';
      found.unfound.push(`${name} (${why}; imported by ${wanted.by.get(name)})`);
      continue;
    }
    const from = `./${relative(folder, homes[0].path)
      .replace(/\.tsx?$/, '')
      .replace(/\/index$/, '')}`;
    if (!byModule.has(from)) byModule.set(from, []);
    byModule.get(from).push(homes[0].typeOnly ? `type ${name}` : name);
    found.restored.push(name);
  }
  for (const [from, names] of byModule)
    found.text += `export { ${names.join(', ')} } from '${from}';\n`;
  return found;
}

const headerFor = (tool) =>
  `// What ui/${tool} offers: its registration, which the shell calls, and the names code\n` +
  `// outside the folder imports from here (\`npm run name-exports\` keeps the list to those).\n`;

const exportLine = (specifiers, from, allTypes) =>
  specifiers.length === 0
    ? ''
    : `export ${allTypes ? 'type ' : ''}{ ${specifiers.join(', ')} } from ${from};`;

function rewrite(indexPath, wanted) {
  const source = program.getSourceFile(indexPath);
  const keep = (name) => !wanted || wanted.everything || wanted.names.has(name);
  const claimed = localExportNames(source);
  const edits = [];
  const report = { expanded: 0, trimmed: [], before: 0 };
  for (const st of source.statements) {
    if (!ts.isExportDeclaration(st) || !st.moduleSpecifier) continue;
    const from = st.moduleSpecifier.getText(source);
    const clause = st.exportClause;
    let replacement;
    if (!clause || ts.isNamespaceExport(clause)) report.expanded++;
    if (!clause) {
      const target = checker.getSymbolAtLocation(st.moduleSpecifier);
      if (!target) throw new Error(`${rel(indexPath)}: cannot resolve ${from}`);
      const specifiers = [];
      let allTypes = true;
      for (const symbol of checker.getExportsOfModule(target)) {
        const name = symbol.name;
        if (name === 'default' || claimed.has(name)) continue;
        claimed.add(name);
        report.before++;
        if (!keep(name)) {
          report.trimmed.push(name);
          continue;
        }
        const typeOnly = st.isTypeOnly || isTypeOnly(symbol);
        allTypes &&= typeOnly;
        specifiers.push({ name, typeOnly });
      }
      const list = specifiers.map((s) => (s.typeOnly && !allTypes ? `type ${s.name}` : s.name));
      replacement = exportLine(list, from, allTypes && list.length > 0);
    } else if (ts.isNamespaceExport(clause)) {
      const name = clause.name.text;
      report.before++;
      replacement = keep(name) ? `import * as ${name} from ${from};\nexport { ${name} };` : '';
      if (!replacement) report.trimmed.push(name);
    } else {
      report.before += clause.elements.length;
      const kept = clause.elements.filter((s) => keep(s.name.text));
      if (kept.length === clause.elements.length) continue;
      report.trimmed.push(
        ...clause.elements.filter((s) => !keep(s.name.text)).map((s) => s.name.text),
      );
      const list = kept.map((s) => s.getText(source));
      replacement = exportLine(list, from, st.isTypeOnly);
    }
    edits.push({ start: st.getStart(source), end: st.end, text: replacement });
  }
  const missing = missingExports(indexPath, wanted, source);
  report.restored = missing.restored;
  report.unfound = missing.unfound;
  if (missing.text) {
    const end = source.text.length;
    const gap = source.text.endsWith('\n') ? '' : '\n';
    edits.push({ start: end, end, text: gap + missing.text });
  }
  const tool = toolOf(indexPath);
  if (tool) {
    // Its opening comment says what it holds; a trimmed list would leave a listing comment stale.
    const header = headerFor(tool);
    const opening = /^(\/\/.*\n)*/.exec(source.text)[0];
    if (opening !== header) {
      edits.unshift({ start: 0, end: opening.length, text: header });
      report.header = true;
    }
  }
  let text = source.text;
  for (const e of edits.reverse()) {
    let end = e.end;
    if (!e.text && text[end] === '\n') end++;
    text = text.slice(0, e.start) + e.text + text.slice(end);
  }
  return { text, edits: edits.length, report };
}

// --- Run ----------------------------------------------------------------------------------------

let changed = 0;
const totals = { starsBefore: 0, toolNamesBefore: 0, toolNamesAfter: 0 };
for (const indexPath of indexFiles.sort()) {
  const wanted = toolIndexes.get(indexPath);
  const { text, edits, report } = rewrite(indexPath, wanted);
  totals.starsBefore += report.expanded;
  if (wanted) {
    totals.toolNamesBefore += report.before;
    totals.toolNamesAfter += report.before - report.trimmed.length + report.restored.length;
  }
  for (const name of report.unfound) {
    console.log(`${rel(indexPath)} cannot offer ${name}: export it by hand`);
  }
  if (wanted?.everything) {
    console.log(`${rel(indexPath)} keeps every name: ${wanted.everything} takes the whole module`);
  }
  if (edits === 0) continue;
  const original = readFileSync(indexPath, 'utf8');
  const formatted = await prettier.format(text, {
    ...(await prettier.resolveConfig(indexPath)),
    filepath: indexPath,
  });
  if (formatted === original) continue;
  changed++;
  const parts = [];
  if (report.expanded) parts.push(`${report.expanded} export * named`);
  if (report.header) parts.push('opening comment written');
  if (report.restored.length) parts.push(`imported names added (${report.restored.join(', ')})`);
  if (report.trimmed.length)
    parts.push(`${report.trimmed.length} unused dropped (${report.trimmed.join(', ')})`);
  console.log(`${rel(indexPath)}: ${parts.join('; ')}`);
  if (!check) writeFileSync(indexPath, formatted);
}

console.log(
  `${indexFiles.length} index files, ${changed} ${check ? 'to rewrite' : 'rewritten'}; ` +
    `export * lines: ${totals.starsBefore} before, 0 after; ` +
    `names the tool indexes export: ${totals.toolNamesBefore} before, ${totals.toolNamesAfter} after.`,
);
if (check && changed) process.exit(1);
