// The settings page: preferences, help and support, about.
import { Stack, Tabs, Title } from '@mantine/core';
import { useCallback, useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import { getAllSampleCacheStats } from '../app/integrations';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { APP_VERSION } from '../../core/settings/constants';
import { DiagnosticsPanel } from '../diagnostics/DiagnosticsPanel';
import { isSessionLogVerbose } from '../../core/diagnostics/sessionLog';
import { AboutPanel, type SystemInfo } from './AboutPanel';
import { notify } from './notify';
import { PreferencesPanel } from './PreferencesPanel';

export function SettingsView() {
  const [params] = useSearchParams();
  const asked = params.get('tab') ?? 'preferences';
  const [tab, setTab] = useState<string | null>(asked);
  const [lastAsked, setLastAsked] = useState(asked);
  if (asked !== lastAsked) {
    setLastAsked(asked);
    setTab(asked);
  }
  const [telemetry, setTelemetry] = useState(false);
  const [telemetryLoading, setTelemetryLoading] = useState(true);
  const [appVersion, setAppVersion] = useState(APP_VERSION);
  const [systemInfo, setSystemInfo] = useState<SystemInfo>({
    platform: 'unknown',
    arch: 'unknown',
    osVersion: 'unknown',
  });
  const [cacheStats, setCacheStats] = useState({ cachedCount: 0, cachedSize: 0 });
  const [verbose, setVerbose] = useState(isSessionLogVerbose);

  useEffect(() => {
    appAnalytics
      .getSettings()
      .then((s) => setTelemetry(s.enabled))
      .catch(() => undefined)
      .finally(() => setTelemetryLoading(false));
    getAllSampleCacheStats()
      .then((s) => setCacheStats({ cachedCount: s.cachedCount, cachedSize: s.cachedSize }))
      .catch(() => undefined);
  }, []);

  const onTelemetryToggle = useCallback((on: boolean) => {
    appAnalytics
      .setEnabled(on)
      .then(() => {
        setTelemetry(on);
        notify(
          'blue',
          on ? 'Telemetry Enabled' : 'Telemetry Disabled',
          on ? 'Anonymous usage data will be sent' : 'No usage data will be sent',
        );
      })
      .catch(() => notify('red', 'Error', 'Failed to update telemetry settings'));
  }, []);
  const onSystemInfoLoaded = useCallback((s: SystemInfo) => setSystemInfo(s), []);
  const onAppVersionLoaded = useCallback((v: string) => setAppVersion(v), []);

  return (
    <Stack gap="md" data-testid="settings-view">
      <Title order={1} size="h2">
        Settings
      </Title>
      <Tabs value={tab} onChange={(v) => setTab(v || 'preferences')} keepMounted={false}>
        <Tabs.List>
          <Tabs.Tab value="preferences">Preferences</Tabs.Tab>
          <Tabs.Tab value="help">Help &amp; Support</Tabs.Tab>
          <Tabs.Tab value="about">About</Tabs.Tab>
        </Tabs.List>
        <Tabs.Panel value="preferences" pt="md">
          <PreferencesPanel
            telemetryEnabled={telemetry}
            telemetryLoading={telemetryLoading}
            onTelemetryToggle={onTelemetryToggle}
          />
        </Tabs.Panel>
        <Tabs.Panel value="help" pt="md">
          <DiagnosticsPanel
            appVersion={appVersion}
            systemInfo={systemInfo}
            cacheStats={cacheStats}
            verboseEnabled={verbose}
            onVerboseChange={setVerbose}
          />
        </Tabs.Panel>
        <Tabs.Panel value="about" pt="md">
          <AboutPanel
            onBetaTesterChange={() => undefined}
            onAppVersionLoaded={onAppVersionLoaded}
            onSystemInfoLoaded={onSystemInfoLoaded}
          />
        </Tabs.Panel>
      </Tabs>
    </Stack>
  );
}
