// The device's top folders by name, read from its root in one listing.
import { ROOT_FOLDER_NODE_ID } from '../../device';
import type { DeviceOps } from './controllerHost';

export interface DeviceFolders {
  sounds?: number;
  projects?: number;
}

/** Node ids of the "sounds" and "projects" folders, where the device has them. */
export async function readDeviceFolders(ops: Pick<DeviceOps, 'listFiles'>): Promise<DeviceFolders> {
  const root = await ops.listFiles(ROOT_FOLDER_NODE_ID);
  const folder = (name: string) =>
    root.find((e) => e.isDirectory && e.name.toLowerCase() === name)?.nodeId;
  return { sounds: folder('sounds'), projects: folder('projects') };
}
