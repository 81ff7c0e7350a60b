// Plugs the file manager into the app: its "/file-manager" page and the pending-upload holder.
import { registerIntegration, registerPage, registerProvider } from '../core/registry';
import { PendingUploadProvider, usePendingUpload } from './pending/PendingUploadProvider';
import { FileManagerPage } from './view/FileManagerPage';

let registered = false;

export function registerFileManager(): void {
  if (registered) return;
  registered = true;
  registerPage('/file-manager', FileManagerPage);
  registerProvider('PendingUploadProvider', PendingUploadProvider);
  // The sample editor hands its rendered sample here; it cannot import this tool.
  registerIntegration('usePendingUploadSetter', () => usePendingUpload().setPendingUpload);
}
