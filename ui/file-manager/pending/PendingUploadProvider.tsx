// Holds the sample (and the batch) another tool hands to the file manager until the user puts
// it into a slot or dismisses it; the file manager's intake hand-off is a hook over it. In
// memory only: a reload of the page forgets it.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type {
  PendingBatchSample,
  PendingBatchUpload,
  PendingUpload,
  WriteBackSample,
} from '../../core';

export type { PendingBatchSample, PendingBatchUpload, PendingUpload, WriteBackSample };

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
