// Plugs the file manager into the app: its "/file-manager" page.
import { registerPage } from '../core/registry';
import { FileManagerPage } from './view/FileManagerPage';

let registered = false;

export function registerFileManager(): void {
  if (registered) return;
  registered = true;
  registerPage('/file-manager', FileManagerPage);
}
