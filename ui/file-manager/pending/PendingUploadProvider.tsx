// Holds the sample (and the batch) another tool hands to the file manager until the user puts
// it into a slot or dismisses it. In memory only: a reload of the page forgets it.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { PendingUpload } from '../../sample-editor';
import type { SlotSettings } from '../../device';

export type { PendingUpload };

/** One sample of a batch; write-back batches carry where each came from. */
export interface PendingBatchSample {
  wavData: Uint8Array;
  sampleName: string;
  channels: number;
  sampleRate: number;
  format: string;
  bitDepth: number;
  originSlot?: number;
  originNodeId?: number;
  originDeviceSerial?: string;
}

/**
 * A processed sample going back to the device: where it came from, the slot's own settings as
 * they were captured then (absent when they could not be read), and the device keys the user
 * changed in the batch processor.
 */
export interface WriteBackSample extends PendingBatchSample {
  slotSettings?: SlotSettings | null;
  slotLooped?: boolean;
  slotSettingEdits?: SlotSettings;
}

export interface PendingBatchUpload {
  samples: WriteBackSample[];
  presetName: string;
  writeBack?: { placement: 'overwrite' | 'free_slots' };
}

export interface PendingUploadApi {
  pendingUpload: PendingUpload | null;
  setPendingUpload: (upload: PendingUpload) => void;
  clearPendingUpload: () => void;
  hasPendingUpload: boolean;
  pendingBatchUpload: PendingBatchUpload | null;
  setPendingBatchUpload: (batch: PendingBatchUpload) => void;
  clearPendingBatchUpload: () => void;
  hasPendingBatchUpload: boolean;
}

const PendingUploadContext = createContext<PendingUploadApi | null>(null);

export function PendingUploadProvider({ children }: { children: ReactNode }) {
  const [pendingUpload, setUpload] = useState<PendingUpload | null>(null);
  const [pendingBatchUpload, setBatch] = useState<PendingBatchUpload | null>(null);
  const api = useMemo<PendingUploadApi>(
    () => ({
      pendingUpload,
      setPendingUpload: setUpload,
      clearPendingUpload: () => setUpload(null),
      hasPendingUpload: pendingUpload !== null,
      pendingBatchUpload,
      setPendingBatchUpload: (batch) =>
        setBatch({ ...batch, presetName: batch.presetName || 'Batch Processed' }),
      clearPendingBatchUpload: () => setBatch(null),
      hasPendingBatchUpload: pendingBatchUpload !== null,
    }),
    [pendingUpload, pendingBatchUpload],
  );
  return <PendingUploadContext.Provider value={api}>{children}</PendingUploadContext.Provider>;
}

export function usePendingUpload(): PendingUploadApi {
  const api = useContext(PendingUploadContext);
  if (!api) throw new Error('usePendingUpload must be used within PendingUploadProvider');
  return api;
}
