// Hover help: one current {title, description} kept outside the render state, so a
// pointer sweeping across the UI re-renders only the components that show it.
import { createContext, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';

export interface HelpContent {
  title: string;
  description: string;
}

export interface HelpStore {
  showHelp(title: string, description: string): void;
  clearHelp(): void;
  get(): HelpContent | null;
  subscribe(listener: () => void): () => void;
}

export function createHelpStore(): HelpStore {
  let current: HelpContent | null = null;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());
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
    get: () => current,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const HelpContext = createContext<HelpStore | null>(null);

export function ContextualHelpProvider({ children }: { children: ReactNode }) {
  const store = useMemo(() => createHelpStore(), []);
  return <HelpContext.Provider value={store}>{children}</HelpContext.Provider>;
}

export function useContextualHelp(): Pick<HelpStore, 'showHelp' | 'clearHelp'> {
  const store = useContext(HelpContext);
  if (!store) throw new Error('useContextualHelp must be used within a ContextualHelpProvider');
  return store;
}

export function useHelpContent(): HelpContent | null {
  const store = useContext(HelpContext);
  if (!store) throw new Error('useHelpContent must be used within a ContextualHelpProvider');
  return useSyncExternalStore(store.subscribe, store.get);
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
