// The File Manager's holder for the sample the editor hands over, reached through the app's
// registry (the File Manager imports the editor, not the other way round).
import { shellIntegrations } from '../../core';
import type { PendingUpload } from '../export/pendingUpload';

const none = () => undefined;

export function usePendingUploadSetter(): ((upload: PendingUpload) => void) | undefined {
  // The registry is filled before the first render, so the same hook runs on every render.
  const useSetter = shellIntegrations.usePendingUploadSetter ?? none;
  return useSetter() as ((upload: PendingUpload) => void) | undefined;
}
