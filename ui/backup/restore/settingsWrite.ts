// A restore's settings write for a sound already on the device: made only while the slot holds
// the sound the plan saw (the device's conditional write), so a sound recorded over it on the
// device meanwhile keeps its own settings and is named in the restore's last line.
import { sessionLog } from '../../core';
import { isSlotChangedError, type SampleMetadata } from '../../device';
import type { BackupConnection } from '../operations/backupConnection';
import type { DeviceSound } from './restoreInputs';
import type { SlotWatch } from './slotWatch';

/** True when the settings were written; false when the slot holds another sound now. */
export async function writeRestoredSettings(
  connection: Pick<BackupConnection, 'writeSoundSettings'>,
  watch: Pick<SlotWatch, 'settingsApply'>,
  there: DeviceSound,
  settings: SampleMetadata,
  folder: number,
): Promise<boolean> {
  const written =
    (await watch.settingsApply(there.slot)) &&
    (await connection
      .writeSoundSettings({
        slot: there.slot,
        nodeId: there.nodeId,
        seen: { crc: there.digest ?? null, size: there.size },
        settings,
        folder,
      })
      .then(
        () => true,
        (error: unknown) => {
          if (isSlotChangedError(error)) return false;
          throw error;
        },
      ));
  if (!written)
    sessionLog(
      'warn',
      `[SmartRestore] Slot ${there.slot} was written by something else during the restore; its settings were left as they are`,
    );
  return written;
}
