// The UI's import layers as ESLint configuration: which folder may import which, so that
// an upward import, a tool importing another tool, or a reach into another folder's internals
// fails the lint. Every folder of ui/ sits in a layer (LAYERS) or is named as holding no page
// code: a file in any other folder, or an import of one, fails the lint until the folder is
// placed. Every folder is checked, the test support in ui/testing included. Beside the
// imports, a tool or service may neither write another tool's page address by hand (it takes
// the route from ui/core/handoffs, present only when that tool is built) nor, in a test, mock
// another tool's module or a service's internal file (a service is mocked by its index.ts), and
// a mock names its module by a plain text the lint can read; the shell writes only page
// addresses the declaration has. An index.ts names each thing it offers: `export *` there is
// refused.
import { Buffer } from 'node:buffer';
import { readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';

// The layers, lowest first, with their folders. The services are in order, lowest first: each
// may import only those before it (the waveform draws decoded audio and device sounds; the
// library stores what the project codec reads). The tools sit in a flat row. The test support
// (the device emulator, shared checks) sits beside the services; the tests of several tools
// working together sit above the tools, like the shell. ui/README.md shows the same table.
export const LAYERS = {
  bridge: ['host'],
  foundation: ['core'],
  services: ['audio', 'midi-input', 'device', 'waveform', 'project-codec', 'library'],
  tools: [
    'sample-editor',
    'file-manager',
    'projects',
    'backup',
    'project-viewer',
    'stems',
    'batch',
    'auto-sampler',
    'packs-network',
  ],
  app: ['shell'],
  testSupport: ['testing'],
  integrationTests: ['integration'],
};
// Folders of ui/ that hold no page code: this lint, the build's scripts, the files the build
// copies as they are, and what the build and tools write.
export const OUTSIDE_THE_LAYERS = [
  'lint',
  'scripts',
  'public',
  'generated',
  'node_modules',
  'dist',
  'coverage',
];

export const TOOLS = LAYERS.tools;
const SERVICES = LAYERS.services;
const EVERYTHING = Object.values(LAYERS).flat();
const PLACED = new Set([...EVERYTHING, ...OUTSIDE_THE_LAYERS]);
// Tests of several tools working together sit above the tools, like the shell; nothing
// imports them.
const INTEGRATION_TESTS = 'integration';
const NOT_INTEGRATION = 'ui/integration holds tests of tools working together; nothing imports it.';
// Fuzz targets are test support beside the readers they exercise.
const TEST_FILES = ['**/*.test.ts', '**/*.test.tsx', '**/*.fuzz.ts', '**/testing/**'];
const INTEGRATIONS = 'shell/app/integrations.ts';
const HANDOFF = 'hand it over through a typed hand-off in ui/core/handoffs';
const SERVICE_ORDER = `the order is ${SERVICES.join(' <- ')}`;

const folder = (name) => `./${name}`;

const UI_ROOT = join(import.meta.dirname, '..');

/**
 * The declaration of the pages tools offer one another (ui/core/handoffs/toolRouteTable.ts),
 * loaded as it is: the file imports nothing, so its types stripped it runs on its own.
 */
export async function declaredToolRoutes() {
  const source = readFileSync(join(UI_ROOT, 'core/handoffs/toolRouteTable.ts'), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  const code = Buffer.from(outputText).toString('base64');
  return (await import(`data:text/javascript;base64,${code}`)).TOOL_ROUTES;
}

// The pages tools offer one another: name, owning tool and path.
const ROUTES = Object.entries(await declaredToolRoutes()).map(([name, { tool, path }]) => ({
  name: `${name}Route`,
  tool,
  path,
}));

// The top folder of ui/ a linted file sits in.
const folderOf = (filename) => relative(UI_ROOT, filename).split(sep)[0];

// A file at the top of ui/ (an import may leave out its extension).
const ROOT_FILE_ENDINGS = ['', '.ts', '.tsx', '.js', '.mjs'];
const isRootFile = (name) =>
  ROOT_FILE_ENDINGS.some((ending) =>
    statSync(join(UI_ROOT, name + ending), { throwIfNoEntry: false })?.isFile(),
  );

// The folder of ui/ a path lies in that no layer holds; undefined for a placed folder, a file
// at the top of ui/ and anything outside ui/. An imported path may be the folder itself.
function unplacedFolder(path) {
  const parts = relative(UI_ROOT, path).split(sep);
  if (parts[0] === '..' || parts[0] === '' || PLACED.has(parts[0])) return undefined;
  if (parts.length === 1 && isRootFile(parts[0])) return undefined;
  return parts[0];
}

const PLACE_IT =
  'place it in a layer of LAYERS in ui/lint/layers.js (and the table in ui/README.md)';

// A file of a folder no layer holds, or an import of one, fails: a new folder is checked by
// the import rules only once it has a layer.
const inALayer = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const source = (node) => {
      const text = node.source?.value;
      if (typeof text !== 'string' || !text.startsWith('.')) return;
      const folder = unplacedFolder(resolve(dirname(context.filename), text));
      if (folder)
        context.report({
          node: node.source,
          message: `ui/${folder} is in no layer, so nothing may import it yet: ${PLACE_IT}.`,
        });
    };
    return {
      Program(node) {
        const folder = unplacedFolder(context.filename);
        if (folder) context.report({ node, message: `ui/${folder} is in no layer: ${PLACE_IT}.` });
      },
      ImportDeclaration: source,
      ExportNamedDeclaration: source,
      ExportAllDeclaration: source,
      ImportExpression: source,
    };
  },
};

// A page address the shell writes: a path of one segment, alone or followed by a query or a
// fragment.
const PAGE_TEXT = /^\/[a-z0-9]+(?:-[a-z0-9]+)*(?=$|[?#])/;

// The shell writes only pages the declaration has: a misspelt path compiles, and leads to no
// page.
const undeclaredPage = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const check = (node, text) => {
      const [path] = (typeof text === 'string' && text.match(PAGE_TEXT)) || [];
      if (!path || ROUTES.some((route) => route.path === path)) return;
      context.report({
        node,
        message: `"${path}" is no page of ui/core/handoffs/toolRouteTable.ts: name a declared route, or declare the page there.`,
      });
    };
    return {
      Literal: (node) => check(node, node.value),
      TemplateLiteral: (node) => check(node, node.quasis[0]?.value.cooked),
    };
  },
};

// The route a text addresses: its path alone, or followed by a query, a fragment or a subpath.
function routeOf(text) {
  return ROUTES.find(
    ({ path }) => text === path || ['?', '#', '/'].some((next) => text.startsWith(path + next)),
  );
}

const otherToolRoute = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const own = folderOf(context.filename);
    const check = (node, text) => {
      const route = typeof text === 'string' ? routeOf(text) : undefined;
      if (!route || route.tool === own) return;
      context.report({
        node,
        message: `"${route.path}" is a page of ui/${route.tool}; take it from ${route.name} in ui/core/handoffs, so the control shows only when that tool is built.`,
      });
    };
    return {
      Literal: (node) => check(node, node.value),
      TemplateLiteral: (node) => check(node, node.quasis[0]?.value.cooked),
    };
  },
};

const MOCKS = new Set(['mock', 'doMock']);

// The text a mock names its module by: a string, or a template without placeholders; null for
// a template the lint cannot read.
function mockedText(target) {
  if (target?.type === 'Literal' && typeof target.value === 'string') return target.value;
  if (target?.type !== 'TemplateLiteral') return undefined;
  return target.expressions.length === 0 ? target.quasis[0].value.cooked : null;
}

const otherToolMock = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    const own = folderOf(context.filename);
    return {
      CallExpression(node) {
        const { callee } = node;
        const [target] = node.arguments;
        if (callee.type !== 'MemberExpression' || callee.object.name !== 'vi') return;
        if (!MOCKS.has(callee.property.name)) return;
        const text = mockedText(target);
        if (text === null) {
          context.report({
            node: target,
            message: 'A mock names its module by a plain path, so the lint can tell what it mocks.',
          });
          return;
        }
        if (typeof text !== 'string' || !text.startsWith('.')) return;
        const path = resolve(dirname(context.filename), text);
        const mocked = folderOf(path);
        if (mocked === own) return;
        if (TOOLS.includes(mocked)) {
          context.report({
            node: target,
            message: `A test of ui/${own} never mocks ui/${mocked}: offer the hand-off it takes instead (ui/core/handoffs).`,
          });
        } else if (SERVICES.includes(mocked)) {
          const inside = relative(join(UI_ROOT, mocked), path);
          if (inside === '' || /^index(\.ts)?$/.test(inside)) return;
          context.report({
            node: target,
            message: `A test of ui/${own} mocks ui/${mocked} by its index.ts, never its internal file ${mocked}/${inside}.`,
          });
        }
      },
    };
  },
};

// The device client's unconditional writes of a sound slot. Only the device service calls them:
// every other folder writes through its conditional write (writeSound, writeWav, deleteSound,
// renameSound, writeSoundSettings), which states the sound the caller saw, and projects through
// writeProject.
const RAW_DEVICE_WRITES = new Set([
  'uploadRawFile',
  'uploadFile',
  'deleteFile',
  'setFileMetadata',
  'renameSlot',
]);
const rawDeviceWrite = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    return {
      CallExpression(node) {
        const { callee } = node;
        if (callee.type !== 'MemberExpression' || callee.computed) return;
        if (!RAW_DEVICE_WRITES.has(callee.property.name)) return;
        context.report({
          node: callee.property,
          message: `${callee.property.name} writes over a slot unconditionally; write through the device service (writeSound, writeWav, deleteSound, renameSound, writeSoundSettings or writeProject of ui/device), which states the sound the caller saw.`,
        });
      },
    };
  },
};

const handoffRules = {
  rules: {
    'other-tool-route': otherToolRoute,
    'other-tool-mock': otherToolMock,
    'raw-device-write': rawDeviceWrite,
  },
};

const layerRules = { rules: { 'in-a-layer': inALayer, 'undeclared-page': undeclaredPage } };

// Imports of a whole folder are refused; `viaIndex` lets in only that folder's index.ts,
// and for tests its test helpers too.
function refuse(target, from, message, viaIndex = false, tests = false) {
  const except = tests ? ['./index.ts', './testing'] : ['./index.ts'];
  return { target: folder(target), from: folder(from), ...(viaIndex ? { except } : {}), message };
}

// What files of `name` may not import; test files may use the device emulator.
function zonesFor(name, { tests = false, integrations = false } = {}) {
  const zones = [];
  const below = (allowed) => EVERYTHING.filter((f) => f !== name && !allowed.includes(f));
  const emulator = (from) => from === 'testing' && tests;
  if (name === 'host' || name === 'core') {
    const allowed = name === 'host' ? [] : ['host'];
    for (const from of below(allowed)) {
      if (emulator(from)) continue;
      zones.push(refuse(name, from, `ui/${name} is below ui/${from} and must not import it.`));
    }
  } else if (SERVICES.includes(name) || TOOLS.includes(name)) {
    zones.push(refuse(name, INTEGRATION_TESTS, NOT_INTEGRATION));
    zones.push(
      refuse(name, 'shell', 'A tool never imports the shell; register in ui/core instead.'),
    );
    if (!tests) zones.push(refuse(name, 'testing', 'The device emulator is for tests only.'));
    for (const from of [...SERVICES, ...TOOLS]) {
      if (from === name) continue;
      if (SERVICES.includes(name) && TOOLS.includes(from)) {
        zones.push(
          refuse(name, from, `ui/${name} is below the tools and must not import ui/${from}.`),
        );
      } else if (SERVICES.includes(name) && SERVICES.indexOf(from) > SERVICES.indexOf(name)) {
        zones.push(
          refuse(
            name,
            from,
            `ui/${name} is below ui/${from} among the services; ${SERVICE_ORDER}.`,
          ),
        );
      } else if (TOOLS.includes(from)) {
        // Tests and a tool's own testing/ helpers included: tools sit in a flat row.
        zones.push(
          refuse(name, from, `A tool never imports another tool (ui/${from}); ${HANDOFF}.`),
        );
      } else {
        zones.push(refuse(name, from, `Import ui/${from} only through its index.ts.`, true, tests));
      }
    }
  } else if (name === 'testing') {
    // The device emulator and the shared test support sit beside the services.
    zones.push(refuse(name, 'shell', 'ui/testing never imports the shell.'));
    zones.push(refuse(name, INTEGRATION_TESTS, NOT_INTEGRATION));
    for (const from of TOOLS) {
      zones.push(
        refuse(name, from, `ui/testing imports only host, core and the services, not ui/${from}.`),
      );
    }
    for (const from of SERVICES) {
      zones.push(refuse(name, from, `Import ui/${from} only through its index.ts.`, true, true));
    }
  } else if (name === 'shell') {
    zones.push(refuse(name, INTEGRATION_TESTS, NOT_INTEGRATION));
    if (!tests) zones.push(refuse(name, 'testing', 'The device emulator is for tests only.'));
    for (const from of [...SERVICES, ...TOOLS]) {
      zones.push(
        integrations
          ? refuse(name, from, `Import ui/${from} only through its index.ts.`, true)
          : refuse(name, from, `The shell reaches ui/${from} only through ${INTEGRATIONS}.`),
      );
    }
  }
  return zones;
}

// A folder with nothing to refuse (the integration tests, at the top) has the rule off.
const rule = (zones) => ({
  'import/no-restricted-paths': zones.length
    ? ['error', { basePath: import.meta.dirname + '/..', zones }]
    : 'off',
});

// `npm run name-exports` (scripts/name-index-exports.mjs) writes the names out.
const INDEX_EXPORT_ALL =
  'An index.ts names what it offers: list the names instead of `export *` ' +
  '(`npm run name-exports` writes each index as the names other folders import from it).';
const namedIndexExports = {
  files: ['**/index.ts'],
  rules: {
    'no-restricted-syntax': [
      'error',
      { selector: 'ExportAllDeclaration', message: INDEX_EXPORT_ALL },
    ],
  },
};

// Later blocks win for the files they name: product files, then their tests, then the
// shell's integrations seam.
export function layerConfigs() {
  const configs = [];
  configs.push({
    plugins: { layers: layerRules },
    rules: { 'layers/in-a-layer': 'error' },
  });
  configs.push({
    files: ['shell/**/*.{ts,tsx}'],
    ignores: TEST_FILES,
    plugins: { layers: layerRules },
    rules: { 'layers/undeclared-page': 'error' },
  });
  configs.push({ files: ['testing/**/*.{ts,tsx}'], rules: rule(zonesFor('testing')) });
  for (const name of EVERYTHING.filter((f) => f !== 'testing')) {
    configs.push({ files: [`${name}/**/*.{ts,tsx}`], rules: rule(zonesFor(name)) });
    configs.push({
      files: TEST_FILES.map((p) => `${name}/${p}`),
      rules: rule(zonesFor(name, { tests: true })),
    });
  }
  configs.push({ files: [INTEGRATIONS], rules: rule(zonesFor('shell', { integrations: true })) });
  configs.push({
    files: [...SERVICES, ...TOOLS].map((name) => `${name}/**/*.{ts,tsx}`),
    plugins: { handoffs: handoffRules },
    rules: { 'handoffs/other-tool-route': 'error', 'handoffs/other-tool-mock': 'error' },
  });
  // product code of every folder but the device service; tests set the emulated device up
  configs.push({
    files: EVERYTHING.filter((f) => f !== 'device' && f !== 'testing' && f !== 'integration').map(
      (name) => `${name}/**/*.{ts,tsx}`,
    ),
    ignores: TEST_FILES,
    plugins: { devicewrites: { rules: { 'raw-device-write': rawDeviceWrite } } },
    rules: { 'devicewrites/raw-device-write': 'error' },
  });
  configs.push(namedIndexExports);
  return configs;
}
