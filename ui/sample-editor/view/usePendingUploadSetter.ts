// The File Manager's holder for the sample the editor hands over, through the file manager's
// intake hand-off; undefined when no file manager offers it.
import { fileManagerIntake, type PendingUpload } from '../../core';

const none = () => undefined;

export function usePendingUploadSetter(): ((upload: PendingUpload) => void) | undefined {
  // The hand-off is offered before the first render, so the same hook runs on every render.
  const useIntake = fileManagerIntake.offered() ?? none;
  return useIntake()?.setPendingUpload;
}
