// Plugs the sharing page into the app's routes, and lends project sharing the session.
import { projectSharing, velloranNetworkRoute } from '../../core';
import { sharingFailureText } from './networkErrors';
import { networkSession } from './networkInstance';
import { NetworkBrowseView } from './pages/NetworkBrowseView';

export function registerNetworkPages(): void {
  velloranNetworkRoute.offer(NetworkBrowseView);
  projectSharing.offer({
    isSignedIn: () => networkSession.getAuthState().status === 'signed-in',
    ensureFreshToken: () => networkSession.ensureFreshToken(),
    // Project sharing shows the failure's message: hand it the plain text, not the raw one.
    publishProject: (request) =>
      networkSession.client.publishProject(request).catch((error: unknown) => {
        throw new Error(sharingFailureText(error, 'Could not share. Please try again.'));
      }),
    projectWebUrl: (slug) => networkSession.client.projectWebUrl(slug),
  });
}
