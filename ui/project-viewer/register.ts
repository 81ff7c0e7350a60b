// Plugs the project viewer into the app: the "/project-viewer" page.
import { registerPage } from '../core';
import { ProjectViewerView } from './view/ProjectViewerView';

let registered = false;

export function registerProjectViewer(): void {
  if (registered) return;
  registered = true;
  registerPage('/project-viewer', ProjectViewerView);
}
