// The host services the update flow uses, gathered so tests can stand in for them.
import {
  getVersion,
  hostFetch,
  hostFs,
  isDesktopHost,
  openPath,
  osInfo,
  resolveDirectory,
} from '../../host';
import { APP_VERSION } from '../../core/constants';
import { detectHostOs } from '../../core/platform';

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

// Outside the desktop program (the browser build, driven by tests against a local update
// service) the page's own fetch downloads, and a finished file is offered as a download.
export const browserUpdateHost: UpdateHost = {
  appVersion: async () => APP_VERSION,
  platform: async () => detectHostOs(),
  arch: async () => 'x86_64',
  downloadDir: async () => 'Downloads',
  download: async (url) => {
    const r = await fetch(url);
    return { status: r.status, bytes: async () => new Uint8Array(await r.arrayBuffer()) };
  },
  writeFile: async () => undefined,
  openPath: async () => undefined,
};

export const defaultUpdateHost = (): UpdateHost =>
  isDesktopHost() ? desktopUpdateHost : browserUpdateHost;
