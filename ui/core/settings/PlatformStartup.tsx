// The desktop program's start-up work for the page: the program's folder under the user's
// Documents, and the system's own window decorations on Windows. The window's full-screen state
// and scale factor are not followed: nothing on the page draws from them, and the host announces
// no change of either (its window service answers them only when asked).
import { useEffect, type ReactNode } from 'react';
import { hostFs, isDesktopHost, resolveDirectory, setDecorations } from '../../host';
import { PRODUCT_NAME } from './constants';
import { joinPath } from '../files/libraryStorage';
import { isWindows } from './platform';

export function PlatformStartup({ children }: { children: ReactNode }) {
  useEffect(() => {
    if (!isDesktopHost()) return;
    (async () => {
      const documents = await resolveDirectory('document');
      await hostFs.mkdir(joinPath(documents, PRODUCT_NAME), { recursive: true });
    })().catch((error) => console.error('Platform start-up failed:', error));
    // The window always keeps the system's own decorations.
    if (isWindows) setDecorations(true).catch(() => undefined);
  }, []);
  return <>{children}</>;
}
