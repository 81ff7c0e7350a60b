import type { ReactNode } from 'react';
import { HashRouter } from 'react-router';
import { PlatformStartup } from '../../core/settings/PlatformStartup';
import { AppThemeProvider } from '../../core/theme/AppThemeProvider';
import { THEME_STORAGE_KEY, ThemeContextProvider } from '../../core/theme/ThemeContext';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { App } from './App';
import { RootErrorBoundary } from './ErrorBoundary';
import { PROVIDER_ORDER, shellIntegrations } from '../../core/registry';

// The shared state providers of the tools, outermost first; an absent tool's slot passes through.
function ToolProviders({ children }: { children: ReactNode }) {
  return PROVIDER_ORDER.reduceRight<ReactNode>((inner, slot) => {
    const Provider = shellIntegrations.providers[slot];
    return Provider ? <Provider>{inner}</Provider> : inner;
  }, children);
}

export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <PlatformStartup>
      <ToolProviders>
        <ThemeContextProvider storageKey={THEME_STORAGE_KEY}>
          <AppThemeProvider>
            <HashRouter>{children}</HashRouter>
          </AppThemeProvider>
        </ThemeContextProvider>
      </ToolProviders>
    </PlatformStartup>
  );
}

export function AppRoot() {
  return (
    <ContextualHelpProvider>
      <App />
    </ContextualHelpProvider>
  );
}

export function Shell() {
  return (
    <AppProviders>
      <RootErrorBoundary>
        <AppRoot />
      </RootErrorBoundary>
    </AppProviders>
  );
}
