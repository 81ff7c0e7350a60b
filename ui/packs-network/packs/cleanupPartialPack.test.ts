import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearSessionLogForTests, getSessionLogEntries } from '../../core';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { type PackNotice, listSamplePacks, type CancelToken, PACKS_STORE } from '../../library';
import { importIntoNewPack } from './packImport';
import { freshLibraryDatabase, makeWav, useDesktopPacks } from '../../library/testing/packHarness';

// The library is real; the database refuses to delete a pack's record, as when it is locked.
function refusePackDeletes() {
  const remove = IDBObjectStore.prototype.delete;
  return vi.spyOn(IDBObjectStore.prototype, 'delete').mockImplementation(function (
    this: IDBObjectStore,
    key: IDBValidKey | IDBKeyRange,
  ) {
    if (this.name === PACKS_STORE) throw new DOMException('database is locked', 'UnknownError');
    return remove.call(this, key);
  });
}

describe('a half-built pack that cannot be removed', () => {
  let desktop: FakeDesktop;
  beforeEach(async () => {
    await freshLibraryDatabase();
    clearSessionLogForTests();
    desktop = useDesktopPacks();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    desktop.uninstall();
  });

  it('is reported to the user and logged, and the cancellation still ends the import', async () => {
    const refused = refusePackDeletes();
    const token: CancelToken = { cancelled: false };
    const notices: PackNotice[] = [];
    const items = ['a', 'b'].map((name) => ({
      fileName: `${name}.wav`,
      displayName: name,
      load: async () => {
        token.cancelled = name === 'b';
        return makeWav(10);
      },
    }));
    await expect(
      importIntoNewPack({
        kind: 'Folder',
        packName: 'Field Kit',
        description: '',
        items,
        token,
        notify: (notice) => notices.push(notice),
      }),
    ).rejects.toThrow('Operation cancelled by user');

    expect(notices).toEqual([
      {
        color: 'orange',
        title: 'Couldn’t clean up partial pack',
        message:
          'The half-built pack “Field Kit” is still on disk. You can manually delete it from the Sample Packs list.',
        autoClose: 8000,
      },
    ]);
    // The removal was tried, and refused: the pack is still listed.
    expect(
      refused.mock.contexts.some((store) => (store as IDBObjectStore).name === PACKS_STORE),
    ).toBe(true);
    const [left] = await listSamplePacks();
    expect(left.name).toBe('Field Kit');
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      `[SamplePacks] Failed to clean up cancelled pack ${left.id}: database is locked`,
    );
  });
});
