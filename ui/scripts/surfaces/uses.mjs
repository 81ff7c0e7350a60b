// Reads every source file the surface tool scans and lists each place one file takes names from
// another: imports, re-exports, dynamic imports, `import('x').T` types and namespace objects.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve as resolvePath } from 'node:path';
import ts from 'typescript';

const SKIPPED_DIRS = new Set(['node_modules', 'dist', 'coverage', 'generated', 'out', 'build']);
const SOURCE = /\.(ts|tsx|mts|cts|js|mjs|jsx)$/;
export const TEST_FILE = /\.test\.tsx?$|\.fuzz\.ts$/;
export const TEST_SUPPORT = /\.test\.tsx?$|\.fuzz\.ts$|\/testing\//;

export function walk(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || SKIPPED_DIRS.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) walk(path, out);
    else if (SOURCE.test(entry.name) && !entry.name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

// The UI's compiler view: every TypeScript file under ui/ (the tsconfig's own list reaches only
// what its folders import), checked with the UI's options.
export function loadProgram(ui) {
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
  const files = walk(ui).filter((f) => /\.tsx?$/.test(f));
  const program = ts.createProgram([...new Set([...config.fileNames, ...files])], options);
  const resolve = (specifier, fromFile) =>
    ts.resolveModuleName(specifier, fromFile, options, ts.sys).resolvedModule?.resolvedFileName ??
    null;
  return { program, checker: program.getTypeChecker(), options, resolve };
}

function sourceOf(program, file) {
  const inProgram = program.getSourceFile(file);
  if (inProgram) return inProgram;
  const kind = /x$/.test(file) ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  return ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true, kind);
}

function bindingNames(pattern) {
  if (!ts.isObjectBindingPattern(pattern)) return null;
  const names = [];
  for (const element of pattern.elements) {
    if (element.dotDotDotToken) return null;
    const key = element.propertyName ?? element.name;
    if (!ts.isIdentifier(key) && !ts.isStringLiteral(key)) return null;
    names.push({ name: key.text });
  }
  return names;
}

const isSpyOn = (call) =>
  ts.isPropertyAccessExpression(call.expression) &&
  call.expression.name.text === 'spyOn' &&
  ts.isIdentifier(call.expression.expression) &&
  call.expression.expression.text === 'vi';

// The names read off a module object `ns` in a file: `ns.x`, `ns['x']`, `vi.spyOn(ns, 'x')`;
// null when the object is used some other way (passed on, spread, enumerated). `declaration` is
// the name that binds it: `import * as ns`, or `import { ns }` of a surface that offers it.
export function namespaceNames(source, declaration, checker) {
  const names = new Map();
  let whole = false;
  const symbol = checker?.getSymbolAtLocation(declaration);
  const refers = (node) =>
    symbol ? checker.getSymbolAtLocation(node) === symbol : node.text === declaration.text;
  const visit = (node) => {
    if (whole) return;
    if (ts.isIdentifier(node) && node !== declaration && refers(node)) {
      const parent = node.parent;
      if (ts.isPropertyAccessExpression(parent) && parent.expression === node) {
        names.set(parent.name.text, { name: parent.name.text });
      } else if (
        ts.isElementAccessExpression(parent) &&
        parent.expression === node &&
        ts.isStringLiteralLike(parent.argumentExpression)
      ) {
        names.set(parent.argumentExpression.text, { name: parent.argumentExpression.text });
      } else if (
        ts.isCallExpression(parent) &&
        isSpyOn(parent) &&
        parent.arguments[0] === node &&
        parent.arguments[1] &&
        ts.isStringLiteralLike(parent.arguments[1])
      ) {
        names.set(parent.arguments[1].text, { name: parent.arguments[1].text });
      } else if (ts.isQualifiedName(parent) && parent.left === node) {
        names.set(parent.right.text, { name: parent.right.text });
      } else if (ts.isTypeQueryNode(parent)) {
        // `typeof ns` names the object's type; only a value of it reaches a member, and where
        // the object itself is passed as that type it counts whole (below).
      } else if (!(ts.isPropertyAccessExpression(parent) && parent.name === node)) {
        const reachable = checker && namesOfTheTypeTaken(node, checker);
        if (reachable) for (const name of reachable) names.set(name, { name });
        else whole = true;
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return whole ? null : [...names.values()];
}

// The members a module object passed on can be reached by: those of the type it is passed as
// (a parameter's, a variable's, a property's of an object literal); null when that type is
// unknown, generic, open (an index signature) or the module's own, and the object counts whole.
function namesOfTheTypeTaken(node, checker) {
  let type;
  if (ts.isShorthandPropertyAssignment(node.parent)) {
    const property = checker.getContextualType(node.parent.parent)?.getProperty(node.text);
    type = property && checker.getTypeOfSymbolAtLocation(property, node);
  } else if (!ts.isExportSpecifier(node.parent)) {
    type = checker.getContextualType(node);
  }
  if (!type) return null;
  type = checker.getNonNullableType(type);
  const shaped = ts.TypeFlags.Object | ts.TypeFlags.Intersection;
  if (!(type.flags & shaped) || type.getStringIndexType()) return null;
  const own = checker.getTypeAtLocation(node);
  if (own.getSymbol() && own.getSymbol() === type.getSymbol()) return null;
  const members = checker.getPropertiesOfType(type).map((p) => p.name);
  return members.length ? members : null;
}

// The names a whole-module `import('x')` is read for, found by the type of what each property
// access reads from; null when none is found (the module object goes somewhere unseen).
function dynamicNamesByType(source, checker, target) {
  const moduleSymbol = checker.getSymbolAtLocation(target);
  if (!moduleSymbol) return null;
  const names = new Map();
  const visit = (node) => {
    if (ts.isPropertyAccessExpression(node)) {
      const symbol = checker.getTypeAtLocation(node.expression).getSymbol();
      if (symbol === moduleSymbol) names.set(node.name.text, { name: node.name.text });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return names.size ? [...names.values()] : null;
}

function dynamicImportNames(call) {
  let node = call.parent;
  while (ts.isParenthesizedExpression(node) || ts.isAwaitExpression(node)) node = node.parent;
  if (ts.isPropertyAccessExpression(node) && node.name.text !== 'then') {
    return [{ name: node.name.text }];
  }
  if (ts.isVariableDeclaration(node) && node.initializer) return bindingNames(node.name);
  return null;
}

const isMockCall = (node) =>
  ts.isCallExpression(node) &&
  ts.isPropertyAccessExpression(node.expression) &&
  ['mock', 'doMock', 'unmock'].includes(node.expression.name.text) &&
  ts.isIdentifier(node.expression.expression) &&
  node.expression.expression.text === 'vi';

const leftmost = (name) => {
  while (ts.isQualifiedName(name)) name = name.left;
  return name;
};

// Every use in `files`. A use: { file, source, node, kind, specifier, target, names } where
// names is [{ name, local?, typeOnly?, element? }] or null for "the whole module".
// kind: 'import' | 'export' (re-export) | 'namespace' | 'dynamic' | 'type' | 'mock'.
export function collectUses(files, { program, checker, resolve, ui }) {
  const uses = [];
  // A folder of ui/ named as a module that has no index.ts (an inner index went, and an import
  // written before that still names it): the use goes to the index it would have.
  const folderIndex = (specifier, file) => {
    if (!specifier.startsWith('.')) return null;
    const folder = resolvePath(dirname(file), specifier);
    if (relative(ui, folder).startsWith('..')) return null;
    try {
      return statSync(folder).isDirectory() ? join(folder, 'index.ts') : null;
    } catch {
      return null;
    }
  };
  for (const file of files) {
    const source = sourceOf(program, file);
    const typed = program.getSourceFile(file) === source;
    const add = (node, kind, specifierNode, names) => {
      const specifier = specifierNode.text;
      const resolved = resolve(specifier, file);
      const target = resolved ?? folderIndex(specifier, file);
      if (target && target !== file) {
        const missing = !resolved;
        uses.push({ file, source, node, kind, specifier, specifierNode, target, names, missing });
      }
    };
    const visit = (node) => {
      if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
        const clause = node.importClause;
        const bindings = clause?.namedBindings;
        if (bindings && ts.isNamespaceImport(bindings)) {
          const names = namespaceNames(source, bindings.name, typed ? checker : null);
          add(node, 'namespace', node.moduleSpecifier, names);
        } else {
          const names = [];
          if (clause?.name) names.push({ name: 'default', local: clause.name.text });
          for (const element of bindings?.elements ?? []) {
            names.push({
              name: (element.propertyName ?? element.name).text,
              local: element.name.text,
              typeOnly: Boolean(clause.isTypeOnly || element.isTypeOnly),
              element,
            });
          }
          add(node, 'import', node.moduleSpecifier, names);
        }
      } else if (ts.isExportDeclaration(node) && node.moduleSpecifier) {
        const clause = node.exportClause;
        const names =
          clause && ts.isNamedExports(clause)
            ? clause.elements.map((element) => ({
                name: (element.propertyName ?? element.name).text,
                local: element.name.text,
                typeOnly: Boolean(node.isTypeOnly || element.isTypeOnly),
                element,
              }))
            : null;
        add(node, 'export', node.moduleSpecifier, names);
      } else if (
        ts.isCallExpression(node) &&
        node.expression.kind === ts.SyntaxKind.ImportKeyword &&
        node.arguments[0] &&
        ts.isStringLiteralLike(node.arguments[0])
      ) {
        // `vi.mock(import('x'), ...)` names the module it replaces and takes nothing from it.
        if (isMockCall(node.parent)) add(node, 'mock', node.arguments[0], []);
        else {
          let names = dynamicImportNames(node);
          if (!names && typed) {
            const target = resolve(node.arguments[0].text, file);
            const targetSource = target && program.getSourceFile(target);
            names = targetSource ? dynamicNamesByType(source, checker, targetSource) : null;
          }
          add(node, 'dynamic', node.arguments[0], names);
        }
      } else if (
        ts.isImportTypeNode(node) &&
        ts.isLiteralTypeNode(node.argument) &&
        ts.isStringLiteral(node.argument.literal)
      ) {
        const q = node.qualifier;
        const first = q && (ts.isIdentifier(q) ? q : leftmost(q));
        // A bare `typeof import('x')` in a test types a mock of the module; it takes no name.
        const names = first ? [{ name: first.text }] : TEST_SUPPORT.test(file) ? [] : null;
        add(node, 'type', node.argument.literal, names);
      } else if (
        isMockCall(node) &&
        node.arguments[0] &&
        ts.isStringLiteralLike(node.arguments[0])
      ) {
        add(node, 'mock', node.arguments[0], []);
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return uses;
}
