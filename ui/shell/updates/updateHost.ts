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
import { type BodyPieces, responsePieces } from '../../core/outside/boundedBody';
import { APP_VERSION } from '../../core/settings/constants';
import { detectHostOs } from '../../core/settings/platform';

/** A download's answer: its status, the length its headers announce, its body in pieces. */
export interface DownloadAnswer {
  status: number;
  /** The "content-length", or null when the answer names none. */
  length: number | null;
  body: BodyPieces;
}

/** The length a "content-length" header announces; null for none or one that is no length. */
export function announcedLength(value: string | null | undefined): number | null {
  return value && /^\d{1,15}$/.test(value.trim()) ? Number(value.trim()) : null;
}

export interface UpdateHost {
  appVersion(): Promise<string>;
  platform(): Promise<string>;
  arch(): Promise<string>;
  downloadDir(): Promise<string>;
  download(url: string): Promise<DownloadAnswer>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  openPath(path: string): Promise<void>;
}

export const desktopUpdateHost: UpdateHost = {
  appVersion: () => getVersion(),
  platform: () => osInfo('platform'),
  arch: () => osInfo('arch'),
  downloadDir: () => resolveDirectory('download'),
  download: async (url) => {
    const answer = await hostFetch({ url });
    const length = answer.headers.find(([name]) => name.toLowerCase() === 'content-length');
    return {
      status: answer.status,
      length: announcedLength(length?.[1]),
      body: { next: () => answer.readPiece(), cancel: () => answer.cancel() },
    };
  },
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
    return {
      status: r.status,
      length: announcedLength(r.headers.get('content-length')),
      body: responsePieces(r),
    };
  },
  writeFile: async () => undefined,
  openPath: async () => undefined,
};

export const defaultUpdateHost = (): UpdateHost =>
  isDesktopHost() ? desktopUpdateHost : browserUpdateHost;
