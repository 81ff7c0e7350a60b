// Every hostile archive through every reader of outside archives: the backup reader as a
// restore loads it and its quick check, the project library's import, the pack ZIP reader.
// Each must answer as the table says and inflate, allocate and parse no more than the table's
// bounds.
import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { getBackupInfo, loadBackupForRestore } from '../../backup';
import { boundedJsonWork, type ZipReadStats } from '../../core';
import { readPackWav, readPackZip } from '../../packs-network';
import { importProjectArchive, listProjects } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import {
  hostileArchives,
  PROJECT_TAR,
  type Answer,
  type HostileArchive,
} from '../../testing/archives/hostileArchives';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

/** What a reader answered: ok, or the refusal's message. */
async function answerOf(run: () => Promise<unknown>): Promise<Answer> {
  try {
    await run();
    return { ok: true };
  } catch (error) {
    return { refusal: error instanceof Error ? error.message : String(error) };
  }
}

const rows = hostileArchives();

/** The work a reader did stays within the row's bounds. */
function expectWithinBounds(row: HostileArchive, stats: ZipReadStats): void {
  expect(stats.inflatedBytes).toBeLessThanOrEqual(row.inflateBound);
  expect(stats.allocatedBytes ?? 0).toBeLessThanOrEqual(
    row.allocationBound ?? 2 * row.inflateBound + 64 * 1024,
  );
  if (row.jsonParseBound !== undefined)
    expect(boundedJsonWork.parsed).toBeLessThanOrEqual(row.jsonParseBound);
}

beforeEach(() => {
  boundedJsonWork.parsed = 0;
  boundedJsonWork.scanned = 0;
});

describe.each(rows.map((row) => [row.name, row] as const))('%s', (_, row) => {
  it('backup reader', async () => {
    const blob = new Blob([row.bytes as BlobPart]);
    const stats = { inflatedBytes: 0 };
    let slot2: number | undefined;
    const answer = await answerOf(async () => {
      slot2 = (await loadBackupForRestore(blob, stats)).samples.get(2)?.data.length;
    });
    expect(answer).toEqual(row.backup);
    if ('ok' in row.backup && row.slot2Bytes !== undefined) expect(slot2).toBe(row.slot2Bytes);
    expectWithinBounds(row, stats);
    // The quick check reads the two metadata members only.
    const infoStats = { inflatedBytes: 0 };
    const info = await getBackupInfo(blob, infoStats);
    expect(infoStats.inflatedBytes).toBeLessThanOrEqual(4096);
    if ('refusal' in row.backup && info.isValid === false) {
      expect(info.error).toBe(row.backup.refusal);
    }
    if (row.quickCheck) {
      expect(info.isValid ? { ok: true } : { refusal: info.error }).toEqual(row.quickCheck);
    }
  });

  it('project import', async () => {
    const stats = { inflatedBytes: 0 };
    const answer = await answerOf(() => importProjectArchive(row.bytes, row.fileName, { stats }));
    expect(answer).toEqual(row.projectImport);
    expectWithinBounds(row, stats);
    if ('refusal' in answer) expect(await listProjects()).toEqual([]);
  });

  it('pack ZIP reader', async () => {
    const stats = { inflatedBytes: 0 };
    let leftOut: string[] | undefined;
    const loaded: Array<[string, Uint8Array]> = [];
    const answer = await answerOf(async () => {
      const read = readPackZip(row.bytes, undefined, stats);
      leftOut = read.leftOut.map((file) => file.filename);
      for (const source of read.sources) loaded.push([source.originalName, await source.load()]);
    });
    expect(answer).toEqual(row.pack);
    // Archives inside the archive are named, once the reader has opened it.
    if (leftOut !== undefined) expect(leftOut).toEqual(row.packLeftOut ?? [PROJECT_TAR]);
    expectWithinBounds(row, stats);
    if (row.packAudio) {
      expect(loaded.length).toBeGreaterThan(0);
      for (const [name, bytes] of loaded) {
        expect(await answerOf(() => readPackWav(bytes, name))).toEqual(row.packAudio);
      }
    }
  });
});
