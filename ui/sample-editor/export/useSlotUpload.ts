// The connected device's slot upload: only a real device counts (the simulated one writes nothing).
import { useCallback } from 'react';
import { useDeviceConnection } from '../../device';
import { type SlotUploadSample, uploadToSlot as upload } from './uploadToSlot';

export function useSlotUpload() {
  const connection = useDeviceConnection();
  const { isConnected, isMockMode, currentDevice } = connection.state;
  const serial = isConnected && !isMockMode ? (currentDevice?.serial ?? null) : null;
  const { listFiles, uploadRawFile } = connection;
  const uploadToSlot = useCallback(
    (
      sample: SlotUploadSample,
      slot: number,
      options: { onProgress?: (percent: number) => void } = {},
    ) => upload({ serial, listFiles: (id) => listFiles(id), uploadRawFile }, sample, slot, options),
    [serial, listFiles, uploadRawFile],
  );
  return { uploadToSlot, serial };
}
