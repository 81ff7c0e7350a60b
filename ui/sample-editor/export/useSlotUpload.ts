// The connected device's slot upload, as a device job of its own: only a real device counts
// (the simulated one writes nothing).
import { useCallback } from 'react';
import { useDeviceConnection } from '../../device';
import type { SlotRecord } from '../../device';
import { type SlotUploadSample, uploadToSlot as upload } from './uploadToSlot';

export function useSlotUpload() {
  const connection = useDeviceConnection();
  const { isConnected, isMockMode, currentDevice } = connection.state;
  const serial = isConnected && !isMockMode ? (currentDevice?.serial ?? null) : null;
  const model = currentDevice?.product ?? null;
  const { runDeviceJob } = connection;
  const uploadToSlot = useCallback(
    (
      sample: SlotUploadSample,
      slot: number,
      options: { seen: SlotRecord | null | undefined; onProgress?: (percent: number) => void },
    ) =>
      // refused, naming the running job, while another tool holds the device
      runDeviceJob("the sample editor's upload", ({ ops }) =>
        upload({ serial, model, writeSound: ops.writeSound }, sample, slot, options),
      ),
    [serial, model, runDeviceJob],
  );
  return { uploadToSlot, serial };
}
