// A restore's settings write for a sound already on the device: made only while the slot holds
// the sound the plan saw (the device's conditional write), so a sound recorded over it on the
// device meanwhile keeps its own settings and is named in the restore's last line.
import { sessionLog } from '../../core';
import { isSlotChangedError, type SampleMetadata } from '../../device';
import type { BackupConnection } from '../operations/backupConnection';
import type { DeviceSound } from './restoreInputs';
import type { SlotWatch } from './slotWatch';

/**
 * "written" when the settings were written; "left" when the slot holds another sound now (they
 * were not); "onTake" when the slot was recorded over on the device just before the write, so
 * the take there now carries them (the one request no write can guard).
 */
export async function writeRestoredSettings(
  connection: Pick<BackupConnection, 'writeSoundSettings'>,
  watch: Pick<SlotWatch, 'settingsApply'>,
  there: DeviceSound,
  settings: SampleMetadata,
  folder: number,
): Promise<'written' | 'left' | 'onTake'> {
  const written: 'written' | 'left' | 'onTake' = !(await watch.settingsApply(there.slot))
    ? 'left'
    : await connection
        .writeSoundSettings({
          slot: there.slot,
          nodeId: there.nodeId,
          seen: { crc: there.digest ?? null, size: there.size },
          settings,
          folder,
        })
        .then(
          (done) => (done.recordedOver ? 'onTake' : 'written'),
          (error: unknown) => {
            if (isSlotChangedError(error)) return 'left';
            throw error;
          },
        );
  if (written === 'left')
    sessionLog(
      'warn',
      `[SmartRestore] Slot ${there.slot} was written by something else during the restore; its settings were left as they are`,
    );
  if (written === 'onTake')
    sessionLog(
      'warn',
      `[SmartRestore] Slot ${there.slot} was recorded over on the device just before its settings were written; the take carries them`,
    );
  return written;
}
