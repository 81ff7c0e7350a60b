// WAV bundles: ZIPs whose manifest names the bundle format. Recognised so the import
// can pass them through; nothing converts from them.
import type { PatchCodec } from './patchModel';
import { readZipEntries } from '../../core';
import { isZipFile, parseJsonObject } from './archiveHelpers';

export const WAV_BUNDLE_MANIFEST_FORMAT = 'vl-wav-bundle';

export const wavBundleCodec: PatchCodec = {
  format: 'wav-bundle',
  sniff(bytes) {
    if (!isZipFile(bytes)) return false;
    const zip = readZipEntries(bytes, (name) => name === 'manifest.json');
    const manifest = zip.ok ? zip.files.get('manifest.json') : undefined;
    if (!manifest) return false;
    const record = parseJsonObject(manifest);
    return record.ok && record.value.format === WAV_BUNDLE_MANIFEST_FORMAT;
  },
};
