// The sharing-service client: API, sign-in, session, token storage and deep links.
export type {
  AppToken,
  NetworkProfile,
  NetworkItemCard,
  CompatibilityRelation,
  NetworkItemCompatibility,
  NetworkItem,
  TaxonomyEntry,
  NetworkTaxonomy,
  PublishResult,
  ProjectPublishResult,
  PublishRequest,
  BrowseFilters,
  NetworkDeepLink,
  ConnectionCode,
  PendingNetworkLink,
} from './networkTypes';
export {
  isVelloranError,
  readNetworkError,
  sharingFailureText,
  VelloranError,
  SharingUnreachableError,
} from './networkErrors';
export {
  defaultNetworkOrigin,
  networkOrigin,
  networkApiBase,
  networkDisplayAddress,
  type NetworkConfig,
  NETWORK_APP_ID,
  NETWORK_SCHEME,
  type FetchFn,
  pageFetch,
} from './networkConfig';
export { NetworkClient, type TokenSource } from './networkClient';
export {
  toBase64Url,
  s256Challenge,
  createPkcePair,
  buildSignInUrl,
  type PkcePair,
  DEFAULT_SIGN_IN_SCOPES,
} from './pkce';
export {
  postAuthRequest,
  exchangeSignInCode,
  refreshAppToken,
  revokeAppToken,
  tokenNeedsRefresh,
  TOKEN_LIFETIME_DAYS,
} from './appAuth';
export {
  createNetworkSession,
  PENDING_SIGN_IN_TTL_MS,
  DEFAULT_SESSION_SCOPES,
  type AuthStatus,
  type AuthState,
  type TokenStorage,
  type SignInOutcome,
  type NetworkSession,
} from './networkSession';
export { createMemoryTokenStorage, networkTokenStorage } from './tokenStorage';
export { networkFetch } from './networkFetch';
export { LINK_TOKEN_PATTERN, parseDeepLink, parseConnectionCode } from './deepLinks';
export {
  setPendingNetworkLink,
  takePendingNetworkLink,
  subscribePendingNetworkLink,
  peekPendingNetworkLink,
} from './pendingLink';
export { resolveProductUrl, withQuery } from './productUrl';
export { isLinkHandled, type NetworkLinkHandler, type NetworkEventSink } from './deepLinkIntake';
export { useNetworkAuth, type NetworkAuth } from './useNetworkAuth';
export { useNetworkDeepLinks } from './useNetworkDeepLinks';
export { networkSession, getNetworkClient } from './networkInstance';
export { registerNetworkPages } from './register';
export { NetworkBrowseView } from './pages/NetworkBrowseView';
export { NetworkItemModal } from './pages/NetworkItemModal';
export { NetworkItemCardView } from './pages/NetworkItemCardView';
export { PublishPatchDialog } from './pages/PublishPatchDialog';
export { useNetworkImport, usePatchPublish } from './pages/useSharingActions';
export type { EditorBridge } from './pages/sharingServices';
export {
  browseErrorText,
  canLoadMore,
  nextLimit,
  isEditorAudio,
  importFileExtension,
  importFileName,
  parseTags,
  isPublishFormValid,
  buildPublishMeta,
  publishFileName,
  BROWSE_PAGE_SIZE,
  BROWSE_MAX_LIMIT,
  SEARCH_DEBOUNCE_MS,
  NETWORK_IMPORT_MAX_BYTES,
  BROWSE_DEVICE_OPTIONS,
  BROWSE_SORT_OPTIONS,
  PUBLISH_DEVICE_OPTIONS,
  COMPATIBILITY_COLOURS,
  compatibilityColour,
  isOffline,
  type PublishForm,
} from './pages/sharingModel';
export type { NetworkImportState } from './pages/networkImport';
export type { PatchPublishState } from './pages/patchPublish';
