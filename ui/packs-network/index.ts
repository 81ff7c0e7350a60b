// What ui/packs-network offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { readAiff } from './convert/aiffReader';
export { convertForImport } from './convert/importConversion';
export { createOfflineResampler } from './convert/offlineResampler';
export { op1DrumCodec } from './convert/op1Codecs';
export { parseSfzText } from './convert/sfzText';
export { parseWavAsset } from './convert/wavAsset';
export { NetworkClient } from './network/networkClient';
export { readNetworkError } from './network/networkErrors';
export { networkSession } from './network/networkInstance';
export { setPendingNetworkLink } from './network/pendingLink';
export { projectPublisher, registerNetworkPages } from './network/register';
export { useNetworkDeepLinks } from './network/useNetworkDeepLinks';
export { decodeToPackWav, readPackWav, readPackZip } from './packs/packImportFiles';
export { registerSamplePacks } from './packs/register';
