// Hover help: one current {title, description} kept outside the render state, so a
// pointer sweeping across the UI re-renders only the components that show it. A screen may
// set a default that stands while nothing is hovered.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { Listeners } from '../state/valueStore';

export interface HelpContent {
  title: string;
  description: string;
}

export interface HelpStore {
  showHelp(title: string, description: string): void;
  clearHelp(): void;
  /** What shows while nothing is hovered; null for nothing. */
  setDefaultHelp(content: HelpContent | null): void;
  get(): HelpContent | null;
  /** The hovered control's help alone, without the screen default. */
  hovered(): HelpContent | null;
  subscribe(listener: () => void): () => void;
}

export function createHelpStore(): HelpStore {
  let current: HelpContent | null = null;
  let fallback: HelpContent | null = null;
  const listeners = new Listeners();
  const notify = () => listeners.notify();
  return {
    showHelp(title, description) {
      if (current && current.title === title && current.description === description) return;
      current = { title, description };
      notify();
    },
    clearHelp() {
      if (current === null) return;
      current = null;
      notify();
    },
    setDefaultHelp(content) {
      if (fallback === content) return;
      fallback = content;
      if (current === null) notify();
    },
    get: () => current ?? fallback,
    hovered: () => current,
    subscribe: listeners.subscribe,
  };
}

const HelpContext = createContext<HelpStore | null>(null);

export function ContextualHelpProvider({ children }: { children: ReactNode }) {
  const store = useMemo(() => createHelpStore(), []);
  // A control that leaves with its screen never hears the pointer leave: its help would stay
  // on the next screen. Screens are addressed by the hash, so a new one clears it.
  useEffect(() => {
    const clear = () => store.clearHelp();
    window.addEventListener('hashchange', clear);
    return () => window.removeEventListener('hashchange', clear);
  }, [store]);
  return <HelpContext.Provider value={store}>{children}</HelpContext.Provider>;
}

export function useContextualHelp(): Pick<HelpStore, 'showHelp' | 'clearHelp'> {
  const store = useContext(HelpContext);
  if (!store) throw new Error('useContextualHelp must be used within a ContextualHelpProvider');
  return store;
}

/** Shows [title, description] in the help panel while nothing is hovered and the caller is mounted. */
export function useDefaultHelp(title: string, description: string): void {
  const store = useContext(HelpContext);
  useEffect(() => {
    if (!store) return;
    store.setDefaultHelp({ title, description });
    return () => store.setDefaultHelp(null);
  }, [store, title, description]);
}

export function useHelpContent(): HelpContent | null {
  const store = useContext(HelpContext);
  if (!store) throw new Error('useHelpContent must be used within a ContextualHelpProvider');
  return useSyncExternalStore(store.subscribe, store.get);
}

export function useHoveredHelp(): HelpContent | null {
  const store = useContext(HelpContext);
  if (!store) throw new Error('useHoveredHelp must be used within a ContextualHelpProvider');
  return useSyncExternalStore(store.subscribe, store.hovered);
}

// Shows its [title, text] in the help panel while the pointer rests on the wrapped control.
export function HelpHover({
  title,
  text,
  children,
}: {
  title: string;
  text: string;
  children: ReactNode;
}) {
  const { showHelp, clearHelp } = useContextualHelp();
  return (
    <div
      style={{ display: 'contents' }}
      onPointerEnter={() => showHelp(title, text)}
      onPointerLeave={clearHelp}
    >
      {children}
    </div>
  );
}
