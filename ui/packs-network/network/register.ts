// Plugs the sharing page into the app's routes.
import { registerPage } from '../../core';
import { NetworkBrowseView } from './pages/NetworkBrowseView';

export function registerNetworkPages(): void {
  registerPage('/velloran-network', NetworkBrowseView);
}
