// The host services the update flow uses, gathered so tests can stand in for them.
import { getVersion, hostFetch, hostFs, openPath, osInfo, resolveDirectory } from '../../host';

export interface UpdateHost {
  appVersion(): Promise<string>;
  platform(): Promise<string>;
  arch(): Promise<string>;
  downloadDir(): Promise<string>;
  download(url: string): Promise<{ status: number; bytes(): Promise<Uint8Array> }>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  openPath(path: string): Promise<void>;
}

export const desktopUpdateHost: UpdateHost = {
  appVersion: () => getVersion(),
  platform: () => osInfo('platform'),
  arch: () => osInfo('arch'),
  downloadDir: () => resolveDirectory('download'),
  download: (url) => hostFetch({ url }),
  writeFile: async (path, bytes) => {
    await hostFs.writeFile(path, bytes);
  },
  openPath: async (path) => {
    await openPath(path);
  },
};
