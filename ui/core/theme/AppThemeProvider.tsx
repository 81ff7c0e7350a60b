import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { Notifications } from '@mantine/notifications';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ACCESSIBILITY_EVENT, loadAccessibilitySettings } from '../accessibility';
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
        {/* Notices keep to their corner at every text size: at most 440 px and a third of the
            window wide, and under half its height, a longer one scrolling inside (never cut:
            its title and advice stay reachable). Long advice belongs on the page itself. */}
        <Notifications
          containerWidth="min(440px, 34vw)"
          notificationMaxHeight="min(45dvh, calc(100dvh - 2 * var(--mantine-spacing-md)))"
          styles={{ notification: { overflowY: 'auto' } }}
        />
        {children}
      </ModalsProvider>
    </MantineProvider>
  );
}
