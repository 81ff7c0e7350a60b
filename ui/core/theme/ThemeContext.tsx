import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
  type ReactNode,
} from 'react';
import { DEFAULT_THEME_ID, THEMES, getThemeById } from './themes';
import type { ThemeDefinition } from './types';

export const THEME_STORAGE_KEY = 'tamblewick_theme';
export const THEME_CHANGED_EVENT = 'theme-changed';

export interface ThemeContextValue {
  activeTheme: ThemeDefinition;
  setThemeId(id: string): void;
  availableThemes: readonly ThemeDefinition[];
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

function readStoredId(key: string, fallback: string): string {
  try {
    return localStorage.getItem(key) || fallback;
  } catch {
    return fallback;
  }
}

export function applyBodyThemeClass(theme: ThemeDefinition): void {
  const body = document.body;
  for (const cls of Array.from(body.classList))
    if (cls.startsWith('theme-')) body.classList.remove(cls);
  if (theme.bodyClassName) body.classList.add(theme.bodyClassName);
}

export function ThemeContextProvider({
  storageKey,
  defaultThemeId = DEFAULT_THEME_ID,
  children,
}: {
  storageKey: string;
  defaultThemeId?: string;
  children: ReactNode;
}) {
  const [themeId, setId] = useState(() => readStoredId(storageKey, defaultThemeId));
  const activeTheme = getThemeById(themeId, defaultThemeId);

  const setThemeId = useCallback(
    (id: string) => {
      setId(id);
      try {
        localStorage.setItem(storageKey, id);
      } catch {
        // The choice still applies for this run.
      }
      window.dispatchEvent(new Event(THEME_CHANGED_EVENT));
    },
    [storageKey],
  );

  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === storageKey && e.newValue) setId(e.newValue);
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [storageKey]);

  useLayoutEffect(() => applyBodyThemeClass(activeTheme), [activeTheme]);

  const value = useMemo(
    () => ({ activeTheme, setThemeId, availableThemes: THEMES }),
    [activeTheme, setThemeId],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within ThemeContextProvider');
  return value;
}
