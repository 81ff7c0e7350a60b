import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setAnalyticsAdapter, type AnalyticsProperties } from '../diagnostics/analytics';
import { clearSessionLogForTests, getSessionLogEntries } from '../diagnostics/sessionLog';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';
import {
  reportNativePanics,
  resetStartupReportsForTests,
  takeRecoveryReport,
} from './startupReports';
import {
  registerStorageMigration,
  resetStorageMigrationForTests,
  runStorageMigration,
} from './storageMigration';

let desk: FakeDesktop;
const sent: [string, AnalyticsProperties][] = [];

beforeEach(() => {
  desk = installFakeDesktop();
  clearSessionLogForTests();
  resetStartupReportsForTests();
  resetStorageMigrationForTests();
  sent.length = 0;
  setAnalyticsAdapter({
    initialize: async () => undefined,
    isInitialized: () => true,
    hasConsent: () => true,
    capture: (e, p) => void sent.push([e, p]),
    captureException: (e, p) => void sent.push([e, p]),
  });
});
afterEach(() => {
  desk.uninstall();
  setAnalyticsAdapter(null);
  registerStorageMigration('projects', null);
  registerStorageMigration('packs', null);
});

const names = () => desk.host.calls.map((c) => c.name);

describe('native panics', () => {
  it('sends only the last five of seven, oldest first, then clears the log; once per run', async () => {
    const records = Array.from({ length: 7 }, (_, i) => ({
      message: `p${i}`,
      thread: 'main',
      ts: 1_700_000_000 + i,
    }));
    desk.host.handle('read_native_panics', () => records);
    desk.host.handle('clear_native_panics', () => null);
    await reportNativePanics();
    await reportNativePanics();
    expect(sent.map(([, p]) => p.message)).toEqual(['p2', 'p3', 'p4', 'p5', 'p6']);
    expect(sent[0]).toEqual([
      'NativePanic',
      expect.objectContaining({
        module: 'native-backend',
        panic_thread: 'main',
        panicked_at: '2023-11-14T22:13:22.000Z',
      }),
    ]);
    expect(names().filter((n) => n === 'clear_native_panics')).toHaveLength(1);
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      'Found 7 native panic(s) from previous runs',
    );
  });

  it('clears the log when the list is empty and when reading fails; sends nothing without consent', async () => {
    desk.host.handle('clear_native_panics', () => null);
    desk.host.handle('read_native_panics', () => []);
    await reportNativePanics();
    resetStartupReportsForTests();
    desk.host.handle('read_native_panics', () => {
      throw 'broken';
    });
    await reportNativePanics();
    expect(names().filter((n) => n === 'clear_native_panics')).toHaveLength(2);

    resetStartupReportsForTests();
    setAnalyticsAdapter(null);
    desk.host.handle('read_native_panics', () => [{ message: 'm', thread: 't', ts: 1 }]);
    await reportNativePanics();
    expect(sent).toEqual([]);
  });

  it('reads the recovery report as null on errors', async () => {
    expect(await takeRecoveryReport()).toBeNull();
    desk.host.handle('take_recovery_report', () => {
      throw 'nope';
    });
    expect(await takeRecoveryReport()).toBeNull();
    desk.host.handle('take_recovery_report', () => ({
      healRung: 2,
      outcome: 'ok',
      phaseSchemaVersion: 1,
    }));
    expect(await takeRecoveryReport()).toEqual({
      healRung: 2,
      outcome: 'ok',
      phaseSchemaVersion: 1,
    });
  });
});

describe('storage migration', () => {
  const phases = () =>
    desk.host.calls.filter((c) => c.name === 'report_startup_phase').map((c) => c.args.phase);

  it('reports its three phases and logs nothing when nothing moved; runs once per run', async () => {
    await runStorageMigration();
    await runStorageMigration();
    expect(phases()).toEqual([
      'migration.projects.scan',
      'migration.packs.scan',
      'migration.settled',
    ]);
    expect(getSessionLogEntries()).toHaveLength(0);
  });

  it('logs the counts when anything moved', async () => {
    registerStorageMigration('projects', async () => ({ migrated: 2 }));
    registerStorageMigration('packs', async () => ({ migrated: 0 }));
    await runStorageMigration();
    expect(getSessionLogEntries().map((e) => e.message)).toEqual([
      '[StorageMigration] Moved 2 project(s) and 0 pack(s) to the filesystem',
    ]);
  });

  it('stops reporting phases after a failure and logs it', async () => {
    registerStorageMigration('projects', async () => {
      throw new Error('disk gone');
    });
    await runStorageMigration();
    expect(phases()).toEqual(['migration.projects.scan']);
    expect(getSessionLogEntries().map((e) => e.message)).toEqual([
      '[StorageMigration] failed: disk gone',
    ]);
  });
});
