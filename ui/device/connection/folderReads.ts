// Reading a whole folder (every page, up to the page limit) and finding the root's "sounds"
// folder: the two reads every device job starts from.
import type { DeviceConnectionLink } from './DeviceConnectionLink';
import { ROOT_FOLDER_NODE_ID } from '../protocol/commands';
import type { DeviceFileEntry } from '../protocol/parsers';

export const LISTING_PAGE_LIMIT = 100;

/** Every page of a folder, up to the page limit. */
export async function readFolder(
  link: DeviceConnectionLink,
  nodeId: number,
): Promise<DeviceFileEntry[]> {
  const entries: DeviceFileEntry[] = [];
  for (let page = 0; ; page++) {
    const batch = await link.listFiles(nodeId, page);
    if (batch.length === 0) break;
    entries.push(...batch);
    if (page + 1 > LISTING_PAGE_LIMIT) {
      console.warn(`Reached page limit (${LISTING_PAGE_LIMIT}), stopping pagination`);
      break;
    }
  }
  return entries;
}

/** The node id of the root's "sounds" folder, or none. */
export async function findSoundsFolder(link: DeviceConnectionLink): Promise<number | null> {
  const root = await link.listFiles(ROOT_FOLDER_NODE_ID, 0);
  return root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds')?.nodeId ?? null;
}
