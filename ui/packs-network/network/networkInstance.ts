// The app's one sharing-service session, over the host's HTTP client and the token store.
import { NETWORK_APP_ID, NETWORK_SCHEME } from './networkConfig';
import { networkFetch } from './networkFetch';
import { createNetworkSession } from './networkSession';
import { networkTokenStorage } from './tokenStorage';

export const networkSession = createNetworkSession(
  { appId: NETWORK_APP_ID, scheme: NETWORK_SCHEME },
  networkTokenStorage(),
  networkFetch,
);

export const getNetworkClient = () => networkSession.client;
