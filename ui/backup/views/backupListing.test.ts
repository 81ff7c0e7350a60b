// What "Your Backups" lists and says: another device's backup, the page of rows, the
// selection, the device column, the lines without backups and after a load of projects.
import { describe, expect, it } from 'vitest';
import type { DeviceBackupSummary } from '../library/deviceBackupLibrary';
import {
  backupsInScope,
  backupsPage,
  chosenBackups,
  contentsText,
  deviceNameOf,
  noBackupsText,
  otherDeviceText,
  projectsLoadedNotice,
  selectAllToggled,
} from './backupListing';

describe('restoring a backup from another device', () => {
  it.each([
    // Same device, or nothing known to compare: no warning.
    [{ model: 'EP-133', serial: 'A1' }, { model: 'EP-133', serial: 'A1' }, null],
    [{ model: '', serial: 'A1' }, { model: null, serial: 'A1' }, null],
    [
      { model: 'EP-133', serial: 'A1' },
      { model: 'EP-133', serial: 'B2' },
      'It was taken from EP-133 (A1), but EP-133 (B2) is connected now. Restoring it will overwrite the connected device. Only continue if this is what you intend.',
    ],
    [
      { model: 'EP-40', serial: 'unknown' },
      { model: 'EP-133', serial: 'B2' },
      'It was taken from EP-40, but EP-133 (B2) is connected now. Restoring it will overwrite the connected device, and content from a different model may not be compatible. Only continue if this is what you intend.',
    ],
    [
      { model: 'EP-40', serial: 'A1' },
      { model: 'EP-133', serial: null },
      'It was taken from EP-40 (A1), but EP-133 is connected now. Restoring it will overwrite the connected device, and content from a different model may not be compatible. Only continue if this is what you intend.',
    ],
  ])('%j onto %j', (backup, connected, text) => {
    expect(otherDeviceText(backup, connected)).toBe(text);
  });
});

const summary = (id: string, serial = 'A1'): DeviceBackupSummary => ({
  id,
  serial,
  model: 'EP-133',
  createdAt: 0,
  type: 'full',
  sizeBytes: 1,
  filename: `${id}.pak`,
});

describe('the rows listed', () => {
  const all = Array.from({ length: 23 }, (_, i) => summary(`b${i}`, i % 2 ? 'B2' : 'A1'));

  it('shows a connected device’s own backups, or all', () => {
    expect(backupsInScope(all, 'B2', true).map((b) => b.serial)).toEqual(Array(11).fill('B2'));
    expect(backupsInScope(all, 'B2', false)).toHaveLength(23);
  });

  it.each([
    [1, 1, ['b0', 'b9']],
    [3, 3, ['b20', 'b22']],
    // a page past the end (backups removed meanwhile) shows the last
    [7, 3, ['b20', 'b22']],
  ])('page %i shows page %i of ten rows or fewer', (asked, page, [first, last]) => {
    const shown = backupsPage(all, asked);
    expect([shown.page, shown.pages, shown.rows[0].id, shown.rows.at(-1)?.id]).toEqual([
      page,
      3,
      first,
      last,
    ]);
  });

  it('has one empty page without backups', () => {
    expect(backupsPage([], 4)).toEqual({ rows: [], page: 1, pages: 1 });
  });

  it.each([
    [
      'device',
      true,
      'No backups yet for this device. Take a full device backup above to keep one here.',
    ],
    ['device', false, 'Connect a device to see its backups.'],
    ['all', false, 'No backups yet. Take a full device backup above to keep one here.'],
  ] as const)('says, in scope %s (a device shown: %s), %s', (scope, showing, text) => {
    expect(noBackupsText(scope, showing)).toBe(text);
  });
});

describe('select mode', () => {
  const listed = [summary('a'), summary('b'), summary('c')];

  it('counts only ticked backups still listed', () => {
    expect(chosenBackups(listed, new Set(['b', 'gone'])).map((b) => b.id)).toEqual(['b']);
  });

  it('ticks every listed backup, then clears them once all are ticked', () => {
    expect([...selectAllToggled(listed, [listed[0]])]).toEqual(['a', 'b', 'c']);
    expect([...selectAllToggled(listed, listed)]).toEqual([]);
  });
});

describe('what a row says', () => {
  it.each([
    [{ model: 'EP-133' }, 'Studio', { name: 'Studio', model: 'EP-133' }],
    [{ model: 'EP-133' }, undefined, { name: 'EP-133', model: null }],
    [{ model: '' }, 'Studio', { name: 'Studio', model: null }],
    [{ model: '' }, undefined, { name: 'Unknown device', model: null }],
  ])('names %j with nickname %s as %j', (backup, nickname, named) => {
    expect(deviceNameOf(backup, nickname)).toEqual(named);
  });

  it.each([
    [{}, null],
    [{ soundCount: 1 }, '1 sound'],
    [{ soundCount: 41, projectCount: 9 }, '41 sounds · 9 projects'],
    [{ soundCount: 0, projectCount: 1 }, '0 sounds · 1 project'],
  ])('says %j holds %s', (backup, text) => {
    expect(contentsText(backup)).toBe(text);
  });

  it('keeps the notice of a load open while it names what was left behind', () => {
    expect(projectsLoadedNotice(1, [])).toEqual({
      color: 'green',
      message: 'Imported 1 project to your Project Library. Find them in Project Library.',
      keepOpen: false,
    });
    expect(projectsLoadedNotice(3, ['P04 was not brought along.'])).toEqual({
      color: 'yellow',
      message:
        'Imported 3 projects to your Project Library. Find them in Project Library. P04 was not brought along.',
      keepOpen: true,
    });
  });
});
