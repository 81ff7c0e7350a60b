// Writes what the plan decided: each surface index as a list of names by declaring module, each
// import that went through an index pointed at the module it now takes its names from, and the
// re-exports of inner indexes taken out.
import { dirname, relative, sep } from 'node:path';
import ts from 'typescript';

export function specifierFor(fromFile, toFile) {
  let path = relative(dirname(fromFile), toFile).split(sep).join('/');
  path = path.replace(/\.(tsx?|mts|cts)$/, '').replace(/(^|\/)index$/, '');
  if (path === '') return '.';
  return path.startsWith('.') ? path : `./${path}`;
}

const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

export function headerFor(ui, index) {
  const where = relative(dirname(ui), index.home).split(sep).join('/');
  const who =
    index.kind === 'helper' ? 'tests and helpers outside it import' : 'code outside it imports';
  return (
    `// What ${where} offers: the names ${who} from here, each from the\n` +
    `// module that declares it. \`npm run name-exports\` writes this list from those imports.\n`
  );
}

// The text of a surface index.
export function renderSurface(ui, index, listing) {
  const groups = new Map();
  for (const entry of listing.entries) {
    const from = specifierFor(index.file, entry.file);
    if (!groups.has(from)) groups.set(from, { names: [], namespaces: [] });
    if (entry.namespace) groups.get(from).namespaces.push(entry.exported);
    else groups.get(from).names.push(entry);
  }
  const lines = [headerFor(ui, index).trimEnd()];
  if (listing.keepsAll) {
    lines.push(`// Every name stays: ${listing.keepsAll} takes the whole module.`);
  }
  for (const from of [...groups.keys()].sort(byText)) {
    const { names, namespaces } = groups.get(from);
    names.sort(
      (a, b) =>
        byText(a.exported.toLowerCase(), b.exported.toLowerCase()) ||
        byText(a.exported, b.exported),
    );
    const allTypes = names.length > 0 && names.every((e) => e.typeOnly);
    const list = names.map((e) => {
      const named = e.name === e.exported ? e.name : `${e.name} as ${e.exported}`;
      return e.typeOnly && !allTypes ? `type ${named}` : named;
    });
    if (list.length)
      lines.push(`export ${allTypes ? 'type ' : ''}{ ${list.join(', ')} } from '${from}';`);
    for (const name of namespaces.sort(byText)) {
      lines.push(`import * as ${name} from '${from}';`, `export { ${name} };`);
    }
  }
  if (listing.entries.length === 0) lines.push('export {};');
  return lines.join('\n') + '\n';
}

// --- Imports re-pointed -----------------------------------------------------------------------

const elementText = ({ name, local, typeOnly }, typeClause) => {
  const named = name === local ? name : `${name} as ${local}`;
  return typeOnly && !typeClause ? `type ${named}` : named;
};

function renderDeclaration(d) {
  const keyword = d.kind === 'export' ? 'export' : 'import';
  if (d.namespace) return `import * as ${d.namespace} from '${d.specifier}';`;
  const parts = [];
  if (d.defaultName) parts.push(d.defaultName);
  if (d.elements.length)
    parts.push(`{ ${d.elements.map((e) => elementText(e, d.typeClause)).join(', ')} }`);
  if (!parts.length) return '';
  const allTypes = !d.defaultName && d.elements.every((e) => e.typeOnly);
  if (allTypes && !d.typeClause) {
    return renderDeclaration({ ...d, typeClause: true });
  }
  return `${keyword} ${d.typeClause ? 'type ' : ''}${parts.join(', ')} from '${d.specifier}';`;
}

function modelOf(node, kind) {
  if (kind === 'export') {
    return {
      node,
      kind,
      specifier: node.moduleSpecifier.text,
      typeClause: node.isTypeOnly,
      elements: node.exportClause.elements.map((e) => ({
        name: (e.propertyName ?? e.name).text,
        local: e.name.text,
        typeOnly: e.isTypeOnly,
      })),
    };
  }
  const clause = node.importClause;
  return {
    node,
    kind,
    specifier: node.moduleSpecifier.text,
    typeClause: Boolean(clause?.isTypeOnly),
    defaultName: clause?.name?.text ?? null,
    elements: (clause?.namedBindings?.elements ?? []).map((e) => ({
      name: (e.propertyName ?? e.name).text,
      local: e.name.text,
      typeOnly: e.isTypeOnly,
    })),
  };
}

// Text edits for one file's moves; `resolve` finds the module a specifier names.
export function rewriteImporter(file, source, moves, resolve, problems) {
  const edits = [];
  const models = new Map(); // node -> model
  const added = new Map(); // node -> models placed after it
  const freshModels = new Map(); // kind:target -> a model placed after the first move's node
  const modelFor = (node, kind) => {
    if (!models.has(node)) models.set(node, { ...modelOf(node, kind), changed: false });
    return models.get(node);
  };
  // The import declarations already in the file, by the module they name.
  const existing = new Map();
  for (const st of source.statements) {
    if (!ts.isImportDeclaration(st) || !ts.isStringLiteral(st.moduleSpecifier)) continue;
    const bindings = st.importClause?.namedBindings;
    if (
      !st.importClause ||
      st.importClause.isTypeOnly ||
      (bindings && ts.isNamespaceImport(bindings))
    )
      continue;
    const target = resolve(st.moduleSpecifier.text, file);
    if (target && !existing.has(target)) existing.set(target, st);
  }

  const byNode = new Map();
  for (const move of moves) {
    if (!byNode.has(move.use.node)) byNode.set(move.use.node, []);
    byNode.get(move.use.node).push(move);
  }
  for (const [node, list] of byNode) {
    const use = list[0].use;
    if (use.kind === 'import' || use.kind === 'export') {
      const model = modelFor(node, use.kind);
      for (const { entry, to } of list) {
        const at = model.elements.findIndex(
          (e) => e.local === entry.local && e.name === entry.name,
        );
        const moved = at >= 0 ? model.elements.splice(at, 1)[0] : null;
        if (!moved && entry.name === 'default') model.defaultName = null;
        model.changed = true;
        const specifier = specifierFor(file, to.file);
        const local = entry.local ?? entry.name;
        const typeOnly = Boolean(entry.typeOnly || (use.kind === 'export' && to.typeOnly));
        if (to.namespace) {
          place(node, { kind: 'import', namespace: local, specifier, elements: [] });
          continue;
        }
        const element = { name: to.name, local, typeOnly };
        const target = use.kind === 'import' ? existing.get(to.file) : null;
        if (target) {
          const destination = modelFor(target, 'import');
          if (!destination.elements.some((e) => e.local === local))
            destination.elements.push(element);
          destination.changed = true;
          continue;
        }
        const key = `${use.kind}:${to.file}`;
        let fresh = freshModels.get(key);
        if (!fresh) {
          fresh = { kind: use.kind, specifier, typeClause: false, elements: [] };
          place(node, fresh);
          freshModels.set(key, fresh);
        }
        if (fresh.elements.some((e) => e.local === local)) continue;
        fresh.elements.push(element);
      }
    } else {
      const files = new Set(list.map((m) => m.to.file));
      const renamed = list.some((m) => m.to.name !== m.entry.name || m.to.namespace);
      if (files.size !== 1 || renamed) {
        problems.push(
          `${file}: ${use.kind} import of ${use.specifier} cannot be re-pointed; import the modules by hand`,
        );
        continue;
      }
      const literal = use.specifierNode;
      edits.push({
        start: literal.getStart(source) + 1,
        end: literal.end - 1,
        text: specifierFor(file, [...files][0]),
      });
    }
  }
  function place(node, model) {
    if (!added.has(node)) added.set(node, []);
    added.get(node).push(model);
    modelFor(node, 'import').changed = true;
  }
  for (const model of models.values()) {
    if (!model.changed) continue;
    const node = model.node;
    const texts = [renderDeclaration(model), ...(added.get(node) ?? []).map(renderDeclaration)];
    const text = texts.filter(Boolean).join('\n');
    let end = node.end;
    if (!text && source.text[end] === '\n') end++;
    edits.push({ start: node.getStart(source), end, text });
  }
  return edits;
}

export function applyEdits(text, edits) {
  const sorted = [...edits].sort((a, b) => b.start - a.start);
  for (const e of sorted) text = text.slice(0, e.start) + e.text + text.slice(e.end);
  return text;
}

// An inner index with its re-exports taken out (null when nothing else was in it).
export function withoutReexports(source, inner) {
  if (inner.remove) return null;
  const edits = inner.reexports.map((st) => {
    let end = st.end;
    if (source.text[end] === '\n') end++;
    return { start: st.getStart(source), end, text: '' };
  });
  return applyEdits(source.text, edits);
}
