// Test support: the bytes exportPackZip hands to the save dialog, caught at the fake host.
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { exportPackZip } from '../packs/SamplePackZip';

const SAVED = '/home/u/exported.zip';

export async function exportPackZipBytes(
  desktop: FakeDesktop,
  packId: string,
): Promise<Uint8Array> {
  desktop.host.handle('plugin:dialog|save', () => SAVED);
  const result = await exportPackZip(packId);
  const saved = desktop.files.get(SAVED);
  if (result?.outcome !== 'saved' || !saved) throw new Error('export was not saved');
  return saved;
}
