// When a library backup counts as another device's, and what the warning then says.
import { describe, expect, it } from 'vitest';
import { otherDeviceText } from './BackupLibraryPanel';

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
