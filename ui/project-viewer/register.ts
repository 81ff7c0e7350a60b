// Plugs the project viewer into the app: the "/project-viewer" page.
import { projectViewerRoute } from '../core';
import { ProjectViewerView } from './view/ProjectViewerView';

let registered = false;

export function registerProjectViewer(): void {
  if (registered) return;
  registered = true;
  projectViewerRoute.offer(ProjectViewerView);
}
