// Plugs the sharing page into the app's routes, and lends project sharing the session.
import { type ProjectSharingService, projectSharing, velloranNetworkRoute } from '../../core';
import type { NetworkClient } from './networkClient';
import { sharingFailureText } from './networkErrors';
import { networkSession } from './networkInstance';
import { projectItem } from './publishesInFlight';
import { NetworkBrowseView } from './pages/NetworkBrowseView';

/**
 * Publishing library projects through `client`: one publish of a project at a time, and the
 * failure in plain text, as project sharing shows the failure's message.
 */
export const projectPublisher =
  (client: NetworkClient): ProjectSharingService['publishProject'] =>
  (projectId, upload) =>
    client.publishes.run(projectItem(projectId), async () => {
      const request = await upload();
      return client.publishProject(request).catch((error: unknown) => {
        throw new Error(sharingFailureText(error, 'Could not share. Please try again.'));
      });
    });

export function registerNetworkPages(): void {
  velloranNetworkRoute.offer(NetworkBrowseView);
  projectSharing.offer({
    isSignedIn: () => networkSession.getAuthState().status === 'signed-in',
    ensureFreshToken: () => networkSession.ensureFreshToken(),
    publishProject: projectPublisher(networkSession.client),
    projectWebUrl: (slug) => networkSession.client.projectWebUrl(slug),
  });
}
