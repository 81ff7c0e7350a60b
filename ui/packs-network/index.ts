// What ui/packs-network offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).
export { readPackZip, decodeToPackWav, readPackWav, registerSamplePacks } from './packs';
export {
  NetworkClient,
  useNetworkDeepLinks,
  networkSession,
  registerNetworkPages,
  readNetworkError,
  setPendingNetworkLink,
} from './network';
