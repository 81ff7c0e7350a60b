import { createContext, useEffect, useState, type ReactNode } from 'react';
import {
  hostFs,
  hostOsType,
  isDesktopHost,
  resolveDirectory,
  scaleFactor,
  setDecorations,
  windowFlag,
} from '../host';
import { PRODUCT_NAME } from './constants';
import { joinPath } from './libraryStorage';
import { isMobile, isWindows } from './platform';

export interface PlatformInfo {
  loading: boolean;
  downloads: string | null;
  documents: string | null;
  osType: string | null;
  fileSep: string;
  isFullScreen: boolean;
  usingCustomTitleBar: boolean;
  scaleFactor: number;
}

const INITIAL: PlatformInfo = {
  loading: true,
  downloads: null,
  documents: null,
  osType: null,
  fileSep: '/',
  isFullScreen: false,
  usingCustomTitleBar: false,
  scaleFactor: 1,
};

const PlatformContext = createContext<PlatformInfo>(INITIAL);

export function PlatformProvider({ children }: { children: ReactNode }) {
  const [info, setInfo] = useState<PlatformInfo>(INITIAL);

  useEffect(() => {
    if (!isDesktopHost()) return;
    let stopped = false;
    (async () => {
      const [downloads, documents, osType] = await Promise.all([
        resolveDirectory('download'),
        resolveDirectory('document'),
        hostOsType(),
      ]);
      await hostFs.mkdir(joinPath(documents, PRODUCT_NAME), { recursive: true });
      if (!stopped)
        setInfo((i) => ({
          ...i,
          downloads,
          documents,
          osType,
          fileSep: osType === 'windows' || osType === 'winnt' ? '\\' : '/',
          loading: false,
        }));
    })().catch((error) => console.error('Platform start-up failed:', error));
    // The window always keeps the system's own decorations.
    if (isWindows) setDecorations(true).catch(() => undefined);
    const poll = isMobile
      ? null
      : setInterval(() => {
          Promise.all([windowFlag('is_fullscreen'), scaleFactor()])
            .then(([isFullScreen, scaleFactor]) => {
              if (stopped) return;
              setInfo((i) =>
                i.isFullScreen === isFullScreen && i.scaleFactor === scaleFactor
                  ? i
                  : { ...i, isFullScreen, scaleFactor },
              );
            })
            .catch(() => undefined);
        }, 200);
    return () => {
      stopped = true;
      if (poll) clearInterval(poll);
    };
  }, []);

  return <PlatformContext.Provider value={info}>{children}</PlatformContext.Provider>;
}
