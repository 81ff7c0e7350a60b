import { Anchor, Badge, Button, Group, Stack, Text } from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';
import { getVersion, isDesktopHost, osInfo } from '../../host';
import { openLink } from '../analytics/WelcomeDialog';
import { APP_VERSION } from '../../core/settings/constants';
import { setBetaTester } from '../../core/settings/featureFlags';
import { openExternalUrl } from '../../core/outside/openExternalUrl';
import { getBetaTesterMode, setBetaTesterMode } from '../../core/settings/preferences';
import { APP_URLS } from '../updates/appUrls';
import { UpdateDialog } from '../updates/UpdateDialog';
import { createTripleClickCounter } from './betaTesterClicks';
import { CREDITS, PUBLISHER, type CreditEntry } from './credits';
import { useManualUpdateCheck } from './manualUpdateCheck';
import { notify, showLinkError } from './notify';
import { OpenSourceLicencesDialog } from './OpenSourceLicencesDialog';
import { useLegalDocuments } from '../legal/LegalDocumentDialog';
import type { LegalKind } from '../legal/legalDocuments';
import { Setting, SettingsSection } from './SettingsSection';

export interface SystemInfo {
  platform: string;
  arch: string;
  osVersion: string;
}

export interface AboutPanelProps {
  onBetaTesterChange: (on: boolean) => void;
  onAppVersionLoaded: (v: string) => void;
  onSystemInfoLoaded: (s: SystemInfo) => void;
}

async function readAppInfo(): Promise<{ version: string; system: SystemInfo }> {
  if (!isDesktopHost()) {
    return {
      version: APP_VERSION,
      system: {
        platform: 'web',
        arch: 'unknown',
        osVersion: navigator.userAgent.split(') ')[0].split('(')[1] ?? 'unknown',
      },
    };
  }
  const [version, platform, arch, osVersion] = await Promise.all([
    getVersion(),
    osInfo('platform'),
    osInfo('arch'),
    osInfo('version'),
  ]);
  return { version, system: { platform, arch, osVersion } };
}

// The credit groups in their order; a group with nobody in it is left out.
const CREDIT_GROUPS = [
  {
    key: 'superfans',
    title: 'Superfans',
    help: 'The Superfan supporters who went above and beyond to support Tamblewick development.',
  },
  { key: 'contributors', title: 'Contributors', help: 'The people who contributed to Tamblewick.' },
  {
    key: 'betaTesters',
    title: 'Beta Testers',
    help: 'Thank you to the beta testers who helped shape Tamblewick with their feedback and bug reports.',
  },
] as const;

function CreditList({ list }: { list: CreditEntry[] }) {
  return (
    <Text size="sm">
      {list.map((e, i) => (
        <span key={e.name}>
          {i > 0 && ', '}
          {e.link ? (
            <Anchor
              component="button"
              type="button"
              aria-label={`${e.name} (opens in your browser)`}
              onClick={() => void openExternalUrl(e.link!).catch(() => showLinkError(e.link!))}
            >
              {e.name}
            </Anchor>
          ) : (
            e.name
          )}
        </span>
      ))}
    </Text>
  );
}

const LEGAL_BUTTONS: [string, string, LegalKind][] = [
  [
    'Terms of Service',
    'Read the complete Terms of Service governing your use of Tamblewick.',
    'terms',
  ],
  [
    'Privacy Policy',
    'Read the full privacy policy to understand what data is collected and how your privacy is protected.',
    'privacy',
  ],
  [
    'Licence Agreement',
    'Read the software licence agreement that governs your use of Tamblewick.',
    'license',
  ],
  [
    'Legal & Interoperability',
    'Learn about the legal basis for Tamblewick development under EU law for interoperability purposes.',
    'legalInfo',
  ],
];

export function AboutPanel({
  onBetaTesterChange,
  onAppVersionLoaded,
  onSystemInfoLoaded,
}: AboutPanelProps) {
  const [version, setVersion] = useState<string | null>(null);
  const [system, setSystem] = useState<SystemInfo | null>(null);
  const [beta, setBeta] = useState(false);
  const { checking, offer, lastCheck, notSetUp, checkNow, closeOffer } = useManualUpdateCheck();
  const [licencesOpen, setLicencesOpen] = useState(false);
  const legal = useLegalDocuments();

  useEffect(() => {
    readAppInfo()
      .then(({ version: v, system: s }) => {
        setVersion(v);
        setSystem(s);
        onAppVersionLoaded(v);
        onSystemInfoLoaded(s);
      })
      .catch((error) => console.error('Failed to load app info:', error));
    getBetaTesterMode()
      .then(setBeta)
      .catch(() => undefined);
  }, [onAppVersionLoaded, onSystemInfoLoaded]);

  const applyBeta = async (on: boolean) => {
    await setBetaTesterMode(on);
    setBetaTester(on);
    setBeta(on);
    onBetaTesterChange(on);
    window.dispatchEvent(new Event('beta-tester-mode-changed'));
  };
  const onVersionClick = useMemo(
    () =>
      createTripleClickCounter(() => {
        void getBetaTesterMode().then(async (already) => {
          if (already) return;
          await applyBeta(true);
          notify(
            'grape',
            'Beta Tester Mode Activated',
            'Welcome to the beta programme. Additional features are now visible. If you want to help me see how beta builds behave, you can turn on anonymous usage analytics in Settings > Preferences.',
          );
        });
      }),
    // The counter lives for the panel's lifetime.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  return (
    <Stack gap="md">
      <SettingsSection title="About">
        <Setting help={['App Version', 'Current version of Tamblewick installed on your system.']}>
          <div onClick={onVersionClick} data-testid="about-version" style={{ cursor: 'default' }}>
            <Text size="sm" fw={500}>
              Version
            </Text>
            <Text size="sm">{version ?? 'Loading...'}</Text>
          </div>
        </Setting>
        {isDesktopHost() && (
          <Setting
            help={[
              'Check for Updates',
              'Manually check if a new version of Tamblewick is available for download.',
            ]}
          >
            <Text size="sm" fw={500}>
              Updates
            </Text>
            {lastCheck && <Text size="xs">Last checked: {lastCheck.toLocaleString()}</Text>}
            {notSetUp && <Text size="xs">{notSetUp}</Text>}
            <Button variant="default" loading={checking} onClick={() => void checkNow()}>
              Check for Updates
            </Button>
          </Setting>
        )}
        <Setting help={['Publisher Info', 'Application publisher and copyright information.']}>
          <Text size="sm" fw={500}>
            Publisher
          </Text>
          {APP_URLS.marketing.studio ? (
            <Anchor
              component="button"
              type="button"
              size="sm"
              onClick={() => openLink(APP_URLS.marketing.studio)}
            >
              {PUBLISHER.name}
            </Anchor>
          ) : (
            <Text size="sm">{PUBLISHER.name}</Text>
          )}
          <Text size="xs" c="dimmed">
            © {new Date().getFullYear()} {PUBLISHER.maker}
          </Text>
        </Setting>
        <Setting
          help={['System Info', 'Your system information, useful for troubleshooting and support.']}
        >
          <Text size="sm" fw={500}>
            System Information
          </Text>
          <Text size="sm">Platform: {system?.platform ?? 'Loading...'}</Text>
          <Text size="sm">Architecture: {system?.arch ?? 'Loading...'}</Text>
          <Text size="sm">OS Version: {system?.osVersion ?? 'Loading...'}</Text>
        </Setting>
        {beta && (
          <Setting
            help={[
              'Beta Tester Mode',
              'Access experimental features that are still in development.  Beta features may have bugs or incomplete functionality.',
            ]}
          >
            <Group justify="space-between">
              <div>
                <Text size="sm" fw={500}>
                  Beta Tester Mode
                </Text>
                <Text size="xs" c="dimmed">
                  Access experimental features
                </Text>
              </div>
              <Button
                size="xs"
                variant="light"
                onClick={() =>
                  void applyBeta(false).then(() =>
                    notify(
                      'blue',
                      'Beta Tester Mode Deactivated',
                      'Experimental features have been hidden. Anonymous usage analytics can be adjusted in Preferences again.',
                    ),
                  )
                }
              >
                Deactivate
              </Button>
            </Group>
          </Setting>
        )}
      </SettingsSection>
      <SettingsSection title="Credits">
        {CREDIT_GROUPS.filter((g) => CREDITS[g.key].length > 0).map((g) => (
          <Setting key={g.key} help={[g.title, g.help]}>
            <Badge>{g.title}</Badge>
            <CreditList list={CREDITS[g.key]} />
          </Setting>
        ))}
        <Setting
          help={[
            'Thanks',
            'Tamblewick is an independent project built for Teenage Engineering EP series devices.',
          ]}
        >
          <Text size="sm" fw={500}>
            Thanks
          </Text>
          <Text size="sm">
            Thanks to Teenage Engineering for building hardware worth spending this much time on.
          </Text>
          <Text size="sm">
            Tamblewick is an independent project. It is not affiliated with or endorsed by Teenage
            Engineering.
          </Text>
        </Setting>
      </SettingsSection>
      <SettingsSection title="Legal">
        <Setting
          help={[
            'Legal Information',
            'View legal terms, policies and interoperability information for Tamblewick.',
          ]}
        >
          <Text size="sm">
            Tamblewick is developed independently for interoperability with Teenage Engineering EP
            series devices under EU Directive 2009/24/EC Article 6. Not affiliated with or endorsed
            by Teenage Engineering AB.
          </Text>
        </Setting>
        <Group gap="xs">
          {LEGAL_BUTTONS.map(([label, help, kind]) => (
            <Setting key={label} help={[label, help]}>
              <Button variant="default" size="xs" onClick={() => legal.open(kind)}>
                {label}
              </Button>
            </Setting>
          ))}
          <Setting
            help={[
              'Open Source Licences',
              'View the licences for the open-source software Tamblewick is built with.',
            ]}
          >
            <Button variant="default" size="xs" onClick={() => setLicencesOpen(true)}>
              Open Source Licences
            </Button>
          </Setting>
        </Group>
      </SettingsSection>
      <UpdateDialog opened={offer !== null} onClose={closeOffer} updateInfo={offer} />
      <OpenSourceLicencesDialog opened={licencesOpen} onClose={() => setLicencesOpen(false)} />
      {legal.dialog}
    </Stack>
  );
}
