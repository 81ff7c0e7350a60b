// Plugs the file manager into the app: its "/file-manager" page and the pending-upload holder.
import { registerPage, registerProvider } from '../core/registry';
import { PendingUploadProvider } from './pending/PendingUploadProvider';
import { FileManagerPage } from './view/FileManagerPage';

let registered = false;

export function registerFileManager(): void {
  if (registered) return;
  registered = true;
  registerPage('/file-manager', FileManagerPage);
  registerProvider('PendingUploadProvider', PendingUploadProvider);
}
