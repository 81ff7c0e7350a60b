// Plugs the sharing page into the app's routes, and lends project sharing the session.
import { registerIntegration, registerPage } from '../../core';
import { networkSession } from './networkInstance';
import { NetworkBrowseView } from './pages/NetworkBrowseView';

export function registerNetworkPages(): void {
  registerPage('/velloran-network', NetworkBrowseView);
  registerIntegration('projectSharing', {
    isSignedIn: () => networkSession.getAuthState().status === 'signed-in',
    ensureFreshToken: () => networkSession.ensureFreshToken(),
    publishProject: (request) => networkSession.client.publishProject(request),
    projectWebUrl: (slug) => networkSession.client.projectWebUrl(slug),
  });
}
