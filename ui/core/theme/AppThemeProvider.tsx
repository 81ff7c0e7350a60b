import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ACCESSIBILITY_EVENT, loadAccessibilitySettings } from '../settings/accessibility';
import { CornerNotices } from './NoticeTray';
import { useTheme } from './ThemeContext';
import { buildToolkitTheme, cssVariablesResolverFor } from './toolkitTheme';

export function useAccessibilitySettings() {
  const [settings, setSettings] = useState(loadAccessibilitySettings);
  useEffect(() => {
    const reread = () => setSettings(loadAccessibilitySettings());
    window.addEventListener('storage', reread);
    window.addEventListener(ACCESSIBILITY_EVENT, reread);
    return () => {
      window.removeEventListener('storage', reread);
      window.removeEventListener(ACCESSIBILITY_EVENT, reread);
    };
  }, []);
  return settings;
}

export function AppThemeProvider({ children }: { children: ReactNode }) {
  const { activeTheme } = useTheme();
  const a11y = useAccessibilitySettings();
  const theme = useMemo(() => buildToolkitTheme(activeTheme, a11y), [activeTheme, a11y]);
  const resolver = useMemo(() => cssVariablesResolverFor(activeTheme, a11y), [activeTheme, a11y]);
  const fixed = activeTheme.metadata.colorScheme;
  return (
    <MantineProvider
      theme={theme}
      cssVariablesResolver={resolver}
      defaultColorScheme="auto"
      forceColorScheme={fixed === 'auto' ? undefined : fixed}
    >
      {/* Dialogs opened by name (confirmations) get a named close button like every other. */}
      <ModalsProvider modalProps={{ closeButtonProps: { 'aria-label': 'Close' } }}>
        {/* Notices show in the layout's tray; in their corner until it is placed. */}
        <CornerNotices />
        {children}
      </ModalsProvider>
    </MantineProvider>
  );
}
