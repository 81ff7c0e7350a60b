// Removing a half-built pack after a cancelled or failed import. It never raises: when the
// removal fails the user is told the pack is still there, so nothing is left silently.
import { errorMessage, sessionLogTagged } from './packErrors';
import { deleteSamplePack } from './packStore';

export interface PackNotice {
  color: string;
  title: string;
  message: string;
  autoClose: number;
}

export interface PartialPackCleanup {
  packId: string;
  packName: string;
  logTag: string;
  context: string;
  notify?: (notice: PackNotice) => void;
}

export async function cleanupPartialPack(cleanup: PartialPackCleanup): Promise<void> {
  try {
    await deleteSamplePack(cleanup.packId);
  } catch (error) {
    sessionLogTagged(
      cleanup.logTag,
      `Failed to clean up ${cleanup.context} pack ${cleanup.packId}: ${errorMessage(error)}`,
    );
    cleanup.notify?.({
      color: 'orange',
      title: 'Couldn’t clean up partial pack',
      message: `The half-built pack “${cleanup.packName}” is still on disk. You can manually delete it from the Sample Packs list.`,
      autoClose: 8000,
    });
  }
}
