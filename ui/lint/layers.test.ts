// The import-layer rule refuses upward imports and reaches into another folder's internals,
// and lets through the imports the layers allow; beside it, a tool or service may not write
// another tool's page address nor mock another tool's module.
import { ESLint } from 'eslint';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const uiRoot = join(__dirname, '..');
// Probe files sit in existing folders: an import is checked only once it resolves. They are
// not on disk, so the compiler's project does not hold them: the rules that need its types are
// off here (typedRules.test.ts checks those).
const eslint = new ESLint({
  cwd: uiRoot,
  overrideConfig: {
    languageOptions: { parserOptions: { projectService: false } },
    rules: {
      '@typescript-eslint/no-floating-promises': 'off',
      '@typescript-eslint/no-misused-promises': 'off',
      '@typescript-eslint/switch-exhaustiveness-check': 'off',
    },
  },
});

async function layerErrors(file: string, from: string): Promise<string[]> {
  const [result] = await eslint.lintText(`import * as probe from '${from}';\nexport { probe };\n`, {
    filePath: join(uiRoot, file),
  });
  return result.messages
    .filter((m) => m.ruleId === 'import/no-restricted-paths')
    .map((m) => m.message);
}

describe('the import-layer rule', () => {
  it.each([
    ['core/probe.ts', '../device', 'ui/core is below ui/device'],
    ['core/probe.ts', '../shell/app/App', 'ui/core is below ui/shell'],
    ['host/probe.ts', '../core/diagnostics/sessionLog', 'ui/host is below ui/core'],
    ['device/probe.ts', '../shell/app/App', 'never imports the shell'],
    ['device/probe.ts', '../audio/wav/wavHeader', 'Import ui/audio only through its index.ts'],
    ['device/probe.ts', '../testing/device-emulator', 'for tests only'],
    ['packs-network/probe.ts', '../shell/main', 'never imports the shell'],
    [
      'packs-network/probe.ts',
      '../device/provider/DeviceConnectionController',
      'Import ui/device only through its index.ts',
    ],
    ['shell/app/probe.ts', '../../device', 'only through shell/app/integrations.ts'],
    ['shell/app/integrations.ts', '../../device/register', 'Import ui/device only through'],
    ['stems/probe.ts', '../sample-editor', 'A tool never imports another tool (ui/sample-editor)'],
    [
      'batch/probe.test.ts',
      '../file-manager',
      'A tool never imports another tool (ui/file-manager)',
    ],
    [
      'backup/testing/probe.ts',
      '../../sample-editor/testing/seededEditor',
      'A tool never imports another tool (ui/sample-editor)',
    ],
    ['midi-input/probe.ts', '../auto-sampler', 'below the tools and must not import'],
    ['project-codec/probe.ts', '../library', 'ui/project-codec is below ui/library'],
    ['device/probe.test.ts', '../waveform', 'ui/device is below ui/waveform'],
    ['audio/probe.ts', '../device', 'ui/audio is below ui/device'],
    ['testing/device-emulator/probe.ts', '../../projects', 'only host, core and the services'],
    ['testing/archives/probe.test.ts', '../../backup', 'only host, core and the services'],
    ['testing/device-emulator/probe.ts', '../../shell/main', 'never imports the shell'],
    [
      'testing/device-emulator/probe.ts',
      '../../device/provider/DeviceConnectionController',
      'Import ui/device only through its index.ts',
    ],
    [
      'sample-editor/probe.ts',
      '../integration/archives/writtenArchives.test',
      'nothing imports it',
    ],
    [
      'testing/archives/probe.ts',
      '../../integration/archives/writtenArchives.test',
      'nothing imports it',
    ],
  ])('refuses %s importing %s', async (file, from, message) => {
    const errors = await layerErrors(file, from);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain(message);
  });

  it.each([
    ['core/probe.ts', '../host'],
    ['device/probe.ts', '../core/diagnostics/sessionLog'],
    ['device/probe.ts', '../audio'],
    ['device/probe.test.ts', '../testing/device-emulator'],
    ['packs-network/probe.ts', '../device'],
    ['packs-network/probe.test.ts', '../audio/testing/riffBuilder'],
    ['shell/app/integrations.ts', '../../device'],
    ['shell/app/probe.ts', '../../core/settings/preferences'],
    ['stems/probe.ts', '../core/handoffs'],
    ['sample-editor/probe.ts', '../midi-input'],
    ['library/probe.ts', '../project-codec'],
    ['waveform/probe.ts', '../device'],
    ['testing/device-emulator/probe.ts', '../../core'],
    ['testing/device-emulator/probe.ts', '../../device'],
    ['testing/device-emulator/probe.test.ts', '../../device/testing/emulatorSession'],
    ['integration/probe.test.ts', '../sample-editor'],
    ['integration/archives/probe.test.ts', '../../backup/restore/smartRestore'],
  ])('lets %s import %s', async (file, from) => {
    expect(await layerErrors(file, from)).toEqual([]);
  });
});

async function handoffErrors(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: join(uiRoot, file) });
  return result.messages
    .filter((m) => m.ruleId?.startsWith('handoffs/'))
    .map((m) => `${m.ruleId}: ${m.message}`);
}

describe('the hand-off rules', () => {
  it.each([
    [
      'device/views/probe.tsx',
      `export const go = (navigate: (to: string) => void) => navigate('/backup-restore');`,
      'other-tool-route: "/backup-restore" is a page of ui/backup; take it from backupRestoreRoute',
    ],
    [
      'device/views/probe.tsx',
      'export const to = (id: string) => `/project-sets?set=${id}`;',
      'other-tool-route: "/project-sets" is a page of ui/projects; take it from projectSetsRoute',
    ],
    [
      'file-manager/view/probe.ts',
      `export const to = '/sample-packs#latest';`,
      'other-tool-route: "/sample-packs" is a page of ui/packs-network',
    ],
    [
      'stems/probe.test.tsx',
      `export const page = '/batch-processor';`,
      'other-tool-route: "/batch-processor" is a page of ui/batch',
    ],
    [
      'device/views/probe.test.ts',
      `import { vi } from 'vitest';\nvi.mock('../../backup/library/deviceBackupLibrary');`,
      'other-tool-mock: A test of ui/device never mocks ui/backup',
    ],
    [
      'stems/probe.test.ts',
      `import { vi } from 'vitest';\nvi.doMock('../sample-editor', () => ({}));`,
      'other-tool-mock: A test of ui/stems never mocks ui/sample-editor',
    ],
    [
      'stems/probe.test.ts',
      "import { vi } from 'vitest';\nvi.mock(`../sample-editor`, () => ({}));",
      'other-tool-mock: A test of ui/stems never mocks ui/sample-editor',
    ],
    [
      'stems/probe.test.ts',
      "import { vi } from 'vitest';\nconst tool = 'sample-editor';\nvi.mock(`../${tool}`, () => ({}));",
      'other-tool-mock: A mock names its module by a plain path',
    ],
    [
      'projects/view/probe.test.tsx',
      `import { vi } from 'vitest';\nvi.mock('../../library/projects/projectStore', () => ({}));`,
      'other-tool-mock: A test of ui/projects mocks ui/library by its index.ts, never its internal file library/projects/projectStore',
    ],
    [
      'device/views/probe.test.ts',
      "import { vi } from 'vitest';\nvi.mock(`../../audio/playback/previewPlayer`);",
      'other-tool-mock: A test of ui/device mocks ui/audio by its index.ts',
    ],
  ])('refuses in %s: %s', async (file, code, message) => {
    const errors = await handoffErrors(file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain(message);
  });

  it.each([
    // A tool writes its own pages; the shell composes them all.
    ['projects/view/probe.ts', 'export const to = (id: string) => `/project-sets?set=${id}`;'],
    ['shell/app/probe.ts', `export const to = '/backup-restore';`],
    // Only a whole path is a page: a longer name or a file path is another text.
    [
      'device/views/probe.ts',
      `export const a = '/backup-restores'; export const b = 'x/file-manager';`,
    ],
    ['stems/probe.test.ts', `import { vi } from 'vitest';\nvi.mock('./StemsStore');`],
    ['stems/probe.test.ts', `import { vi } from 'vitest';\nvi.mock('../core', () => ({}));`],
    // A service is mocked by its index; its own tests mock its own files.
    ['stems/probe.test.ts', `import { vi } from 'vitest';\nvi.mock('../library', () => ({}));`],
    ['stems/probe.test.ts', "import { vi } from 'vitest';\nvi.mock(`../audio/index`, () => ({}));"],
    [
      'library/packs/probe.test.ts',
      `import { vi } from 'vitest';\nvi.mock('./packStore', () => ({}));`,
    ],
  ])('lets %s write %s', async (file, code) => {
    expect(await handoffErrors(file, code)).toEqual([]);
  });
});

describe('the named-exports rule', () => {
  async function exportAllErrors(file: string, code: string): Promise<string[]> {
    const [result] = await eslint.lintText(code, { filePath: join(uiRoot, file) });
    return result.messages.filter((m) => m.ruleId === 'no-restricted-syntax').map((m) => m.message);
  }

  it.each([
    ['core/index.ts', "export * from './sessionLog';\n"],
    ['host/index.ts', "export * as hostFs from './fs';\n"],
    ['project-viewer/index.ts', "export type * from './engine/types';\n"],
    ['packs-network/network/index.ts', "export * from './networkClient';\n"],
    ['testing/device-emulator/index.ts', "export * from './emulator';\n"],
  ])('refuses export * in %s', async (file, code) => {
    const errors = await exportAllErrors(file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain('list the names instead of `export *`');
    expect(errors[0]).toContain('npm run name-exports');
  });

  it.each([
    ['core/index.ts', "export { sessionLog, type SessionLogEntry } from './sessionLog';\n"],
    ['host/index.ts', "import * as hostFs from './fs';\nexport { hostFs };\n"],
    ['core/probe.ts', "export * from './sessionLog';\n"],
  ])('lets %s re-export by name or outside an index', async (file, code) => {
    expect(await exportAllErrors(file, code)).toEqual([]);
  });
});

describe('the raw device write rule', () => {
  async function rawWriteErrors(file: string, code: string): Promise<string[]> {
    const [result] = await eslint.lintText(code, { filePath: join(uiRoot, file) });
    return result.messages
      .filter((m) => m.ruleId === 'devicewrites/raw-device-write')
      .map((m) => m.message);
  }
  const call = (name: string) =>
    `export const go = (c: { ${name}(...a: unknown[]): void }) => c.${name}(1, 2);\n`;

  it.each([
    ['sample-editor/export/probe.ts', 'uploadRawFile'],
    ['file-manager/operations/probe.ts', 'uploadFile'],
    ['backup/operations/probe.ts', 'deleteFile'],
    ['project-codec/device/probe.ts', 'uploadRawFile'],
    ['shell/app/probe.ts', 'deleteFile'],
    ['backup/restore/probe.ts', 'setFileMetadata'],
    ['file-manager/operations/probe.ts', 'renameSlot'],
  ])('refuses in %s a call of %s', async (file, name) => {
    const errors = await rawWriteErrors(file, call(name));
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain('write through the device service');
  });

  it.each([
    ['device/slots/probe.ts', 'uploadRawFile'],
    ['file-manager/operations/probe.test.ts', 'deleteFile'],
    ['backup/testing/probe.ts', 'uploadRawFile'],
    ['file-manager/operations/probe.ts', 'writeSound'],
  ])('lets %s call %s', async (file, name) => {
    expect(await rawWriteErrors(file, call(name))).toEqual([]);
  });
});

describe('every folder in a layer', () => {
  async function placementErrors(file: string, code: string): Promise<string[]> {
    const [result] = await eslint.lintText(code, { filePath: join(uiRoot, file) });
    return result.messages.filter((m) => m.ruleId === 'layers/in-a-layer').map((m) => m.message);
  }
  // A new folder that reaches a tool's internals and the shell, and is itself imported by a
  // tool: the import rules know no zone for it, so only its missing layer stops it.
  const looper = "import '../sample-editor/state/reducer';\nimport '../shell/app/App';\n";

  it('refuses a file of a folder no layer holds', async () => {
    const errors = await placementErrors('looper/probe.ts', looper);
    expect(errors).toEqual([
      'ui/looper is in no layer: place it in a layer of LAYERS in ui/lint/layers.js (and the table in ui/README.md).',
    ]);
  });

  it.each([
    ['stems/probe.ts', "import '../looper/engine';\n"],
    ['shell/app/probe.ts', "export { loop } from '../../looper';\n"],
    ['testing/probe.test.ts', "await import('../looper/engine');\n"],
  ])('refuses %s importing a folder no layer holds', async (file, code) => {
    const errors = await placementErrors(file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain('ui/looper is in no layer, so nothing may import it yet');
  });

  it.each([
    ['stems/probe.ts', "import '../core/diagnostics/sessionLog';\n"],
    ['vite.config.ts', "import './lint/layers.js';\n"],
    ['scripts/probe.mjs', "import '../lint/layers.js';\n"],
    ['stems/probe.ts', "import 'react';\n"],
  ])('lets %s be and import placed folders: %s', async (file, code) => {
    expect(await placementErrors(file, code)).toEqual([]);
  });

  it('holds every folder of ui/ today', async () => {
    const folders = readdirSync(uiRoot, { withFileTypes: true })
      .filter((entry) => entry.isDirectory() && !entry.name.startsWith('.'))
      .map((entry) => entry.name);
    expect(folders).toContain('shell');
    const unplaced = [];
    for (const folder of folders) {
      if ((await placementErrors(`${folder}/probe.ts`, 'export {};\n')).length)
        unplaced.push(folder);
    }
    expect(unplaced).toEqual([]);
  });
});

describe("the shell's page addresses", () => {
  async function pageErrors(file: string, code: string): Promise<string[]> {
    const [result] = await eslint.lintText(code, { filePath: join(uiRoot, file) });
    return result.messages
      .filter((m) => m.ruleId === 'layers/undeclared-page')
      .map((m) => m.message);
  }

  it.each([
    ['shell/app/probe.ts', "export const to = '/sampel-editor';"],
    ['shell/app/probe.ts', "export const to = '/setting?tab=about';"],
    ['shell/help/probe.ts', 'export const to = (id: string) => `/project-set#${id}`;'],
  ])('refuses in %s: %s', async (file, code) => {
    const errors = await pageErrors(file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toContain('is no page of ui/core/handoffs/toolRouteTable.ts');
  });

  it.each([
    ['shell/app/probe.ts', "export const to = ['/settings?tab=about', '/device-info', '/'];"],
    // Files, addresses of other sites and a test's page that does not exist are no pages.
    ['shell/app/probe.ts', "export const a = '/assets/icon.png'; export const b = 'https://x/y';"],
    ['shell/app/probe.test.ts', "export const to = '/no-such-page';"],
  ])('lets %s write %s', async (file, code) => {
    expect(await pageErrors(file, code)).toEqual([]);
  });
});
