// The "Help & Support" tab: help links, community, debug logging and the support export.
import {
  ActionIcon,
  Anchor,
  Badge,
  Button,
  Card,
  Group,
  SimpleGrid,
  Stack,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import { useState } from 'react';
import { disableDebugLogging, enableDebugLogging } from '../app/integrations';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { openLink } from '../analytics/WelcomeDialog';
import { setSessionLogVerbose } from '../../core/diagnostics/sessionLog';
import { SaveFailedError } from '../../core/files/shareFile';
import { notify } from '../settings/notify';
import { APP_URLS, COMMUNITY_LINKS } from '../updates/appUrls';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import { exportSupportZip } from './collectSupportInfo';

export interface DiagnosticsPanelProps {
  appVersion: string;
  systemInfo: { platform: string; arch: string; osVersion: string };
  cacheStats: { cachedCount: number; cachedSize: number };
  verboseEnabled: boolean;
  onVerboseChange: (on: boolean) => void;
}

export function supportMailto(address: string, version: string, platform: string): string {
  const body = [
    'Please attach your diagnostic ZIP (exported via Settings > Help & Support).',
    '',
    'Describe your issue:',
    '',
    '',
    '',
    `App Version: ${version}`,
    `Platform: ${platform}`,
  ].join('\n');
  return `mailto:${address}?subject=${encodeURIComponent('Tamblewick Support Request')}&body=${encodeURIComponent(body)}`;
}

export function DiagnosticsPanel(p: DiagnosticsPanelProps) {
  const [exporting, setExporting] = useState(false);
  const [copied, setCopied] = useState(false);
  const email = COMMUNITY_LINKS.supportEmail;
  // Links appear only when the build names their address.
  const docs = APP_URLS.marketing.docs;
  const videos = COMMUNITY_LINKS.videoTutorials;
  const discord = COMMUNITY_LINKS.discordInvite;

  const toggleVerbose = () => {
    const on = !p.verboseEnabled;
    p.onVerboseChange(on);
    setSessionLogVerbose(on);
    if (on) enableDebugLogging();
    else disableDebugLogging();
    if (on)
      notify(
        'orange',
        'Debug Logging Enabled',
        'More detailed diagnostic logs will be included in support exports until you close the app.',
      );
    else
      notify('blue', 'Debug Logging Disabled', 'Diagnostic logging is back to the normal level.');
  };

  const exportLogs = async () => {
    setExporting(true);
    try {
      const result = await exportSupportZip({
        appVersion: p.appVersion,
        systemInfo: p.systemInfo,
        cacheStats: p.cacheStats,
      });
      if (result === 'saved') {
        void appAnalytics.trackSessionLogExported();
        notify('green', 'Diagnostic Logs Exported', 'Diagnostic ZIP saved successfully.');
      } else if (result === 'downloaded') {
        notify('green', 'Diagnostic Logs Downloaded', 'Diagnostic ZIP downloaded successfully.');
      }
    } catch (error) {
      console.error('Failed to contact support:', error);
      // a save that did not reach the disk says what failed there and what to do
      notify(
        'red',
        'Error',
        error instanceof SaveFailedError ? error.message : 'Could not prepare support request',
      );
    } finally {
      setExporting(false);
    }
  };

  const copyEmail = async () => {
    try {
      await navigator.clipboard.writeText(email);
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch {
      // Copying is a convenience.
    }
  };

  return (
    <Stack gap="md">
      {(docs || videos) && (
        <HelpHover
          title="Help & Resources"
          text="Access documentation, video tutorials and community support for Tamblewick."
        >
          <Card withBorder>
            <Stack gap="sm">
              <Title order={2} size="h4">
                Help & Resources
              </Title>
              <Text size="sm">
                Learn how to use Tamblewick with official documentation, video tutorials and
                community support.
              </Text>
              <SimpleGrid cols={2}>
                {docs && (
                  <HelpHover
                    title="Documentation"
                    text="Comprehensive guides covering all features of Tamblewick, from basic workflows to advanced techniques."
                  >
                    <Card withBorder component="button" onClick={() => openLink(docs)}>
                      <Text fw={500}>Documentation</Text>
                      <Text size="xs" c="dimmed">
                        Comprehensive guides and reference material for all features
                      </Text>
                    </Card>
                  </HelpHover>
                )}
                {videos && (
                  <HelpHover
                    title="Video Tutorials"
                    text="Step-by-step video tutorials covering common workflows, tips and tricks for getting the most out of Tamblewick."
                  >
                    <Card withBorder component="button" onClick={() => openLink(videos)}>
                      <Text fw={500}>Video Tutorials</Text>
                      <Text size="xs" c="dimmed">
                        Watch step-by-step tutorials covering features and workflows
                      </Text>
                    </Card>
                  </HelpHover>
                )}
              </SimpleGrid>
            </Stack>
          </Card>
        </HelpHover>
      )}
      {discord && (
        <HelpHover
          title="Discord Community"
          text="Join the Tamblewick Discord server to connect with other users, share tips and get help from the community."
        >
          <Card withBorder>
            <Stack gap="sm">
              <Title order={2} size="h4">
                Community
              </Title>
              <Text size="sm">
                Join the Tamblewick Discord community to connect with other users, share tips and
                get help.
              </Text>
              <HelpHover
                title="Join Discord"
                text="Connect with other Tamblewick users, share your creations and get help from the community."
              >
                <Button
                  aria-label="Join Discord community"
                  onClick={() => {
                    void appAnalytics.trackDiscordLinkClicked('settings');
                    openLink(discord);
                  }}
                >
                  Join Discord
                </Button>
              </HelpHover>
            </Stack>
          </Card>
        </HelpHover>
      )}
      <HelpHover
        title={email ? 'Contact Support' : 'Diagnostic Logs'}
        text={
          email
            ? 'Exports a diagnostic ZIP file containing session logs, system info and analytics correlation ID. The ZIP is saved first; the address below opens a message in your email client, or copy it and send from any client.'
            : 'Exports a diagnostic ZIP file containing session logs, system info and analytics correlation ID, to keep with a report of the problem.'
        }
      >
        <Card withBorder data-testid="support-card">
          <Stack gap="sm">
            <Title order={2} size="h4">
              {email ? 'Contact Support' : 'Diagnostic Logs'}
            </Title>
            <Group gap="xs">
              {email && <Text fw={500}>Email Support</Text>}
              {p.verboseEnabled && <Badge color="orange">Debug logging</Badge>}
            </Group>
            <Text size="sm">
              {email
                ? 'Need help? Export a diagnostic ZIP file and email it to support. The ZIP is saved first, so you can email it from any client.'
                : 'Export a diagnostic ZIP file of the session logs and a summary of this computer; it holds no samples or projects. Keep it with a note of what you were doing, to attach wherever you report the problem.'}
            </Text>
            {email && (
              <Group gap="xs">
                <Text size="sm">Email:</Text>
                <Anchor
                  component="button"
                  type="button"
                  size="sm"
                  onClick={() =>
                    openLink(supportMailto(email, p.appVersion, p.systemInfo.platform))
                  }
                >
                  {email}
                </Anchor>
                <Tooltip label={copied ? 'Copied' : 'Copy email address'}>
                  <ActionIcon
                    variant="subtle"
                    aria-label="Copy support email address"
                    onClick={() => void copyEmail()}
                  >
                    ⧉
                  </ActionIcon>
                </Tooltip>
              </Group>
            )}
            <Group>
              <Button
                variant={p.verboseEnabled ? 'filled' : 'default'}
                color={p.verboseEnabled ? 'orange' : undefined}
                aria-label={p.verboseEnabled ? 'Disable debug logging' : 'Enable debug logging'}
                onClick={toggleVerbose}
              >
                {p.verboseEnabled ? 'Disable Debug Logging' : 'Enable Debug Logging'}
              </Button>
              <Button
                aria-label="Export diagnostic logs"
                loading={exporting}
                onClick={() => void exportLogs()}
              >
                Export Diagnostic Logs
              </Button>
            </Group>
          </Stack>
        </Card>
      </HelpHover>
    </Stack>
  );
}
