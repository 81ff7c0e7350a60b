// Plugs the file manager into the app: its "/file-manager" page, the pending-upload holder and
// the intake hand-off over it.
import { fileManagerIntake, fileManagerRoute, registerProvider } from '../core';
import { PendingUploadProvider, usePendingUpload } from './pending/PendingUploadProvider';
import { FileManagerPage } from './view/FileManagerPage';

let registered = false;

export function registerFileManager(): void {
  if (registered) return;
  registered = true;
  fileManagerRoute.offer(FileManagerPage);
  registerProvider('PendingUploadProvider', PendingUploadProvider);
  fileManagerIntake.offer(usePendingUpload);
}
