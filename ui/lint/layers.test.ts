// The import-layer rule refuses upward imports and reaches into another folder's internals,
// and lets through the imports the layers allow.
import { ESLint } from 'eslint';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const uiRoot = join(__dirname, '..');
// Probe files sit in existing folders: an import is checked only once it resolves.
const eslint = new ESLint({ cwd: uiRoot });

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
    ['host/probe.ts', '../core/sessionLog', 'ui/host is below ui/core'],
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
    ['device/probe.ts', '../core/sessionLog'],
    ['device/probe.ts', '../audio'],
    ['device/probe.test.ts', '../testing/device-emulator'],
    ['packs-network/probe.ts', '../device'],
    ['packs-network/probe.test.ts', '../audio/testing/riffBuilder'],
    ['shell/app/integrations.ts', '../../device'],
    ['shell/app/probe.ts', '../../core/preferences'],
    ['stems/probe.ts', '../core/handoffs'],
    ['sample-editor/probe.ts', '../midi-input'],
    ['testing/device-emulator/probe.ts', '../../core'],
    ['testing/device-emulator/probe.ts', '../../device'],
    ['testing/device-emulator/probe.test.ts', '../../device/testing/emulatorSession'],
    ['integration/probe.test.ts', '../sample-editor'],
    ['integration/archives/probe.test.ts', '../../backup/archive/BackupArchive'],
  ])('lets %s import %s', async (file, from) => {
    expect(await layerErrors(file, from)).toEqual([]);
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
