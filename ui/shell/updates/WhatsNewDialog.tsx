import {
  Accordion,
  Anchor,
  Badge,
  Button,
  Divider,
  Group,
  Modal,
  Stack,
  Text,
} from '@mantine/core';
import { openLink } from '../analytics/WelcomeDialog';
import { APP_URLS } from './appUrls';
import { ChangelogEntryView } from './ChangelogEntryView';
import type { ChangelogEntry } from './whatsNew';

export function WhatsNewDialog({
  opened,
  onClose,
  versions,
}: {
  opened: boolean;
  onClose: () => void;
  versions: ChangelogEntry[];
}) {
  if (!versions.length) return null;
  return (
    <Modal opened={opened} onClose={onClose} size="lg" centered title="What's New">
      <Stack gap="sm">
        <Text size="sm">Here&apos;s what changed since your last update to Tamblewick.</Text>
        {versions.length === 1 ? (
          <Stack gap="xs">
            <Group gap="xs">
              <Badge>v{versions[0].version}</Badge>
              <Text size="sm" c="dimmed">
                {versions[0].date}
              </Text>
            </Group>
            <ChangelogEntryView entry={versions[0]} />
          </Stack>
        ) : (
          <Accordion multiple defaultValue={versions.map((v) => v.version)}>
            {versions.map((v) => (
              <Accordion.Item value={v.version} key={v.version}>
                <Accordion.Control>
                  <Group gap="xs">
                    <Badge>v{v.version}</Badge>
                    <Text size="sm">{v.highlight || `Version ${v.version}`}</Text>
                    <Text size="xs" c="dimmed">
                      {v.date}
                    </Text>
                  </Group>
                </Accordion.Control>
                <Accordion.Panel>
                  <ChangelogEntryView entry={v} />
                </Accordion.Panel>
              </Accordion.Item>
            ))}
          </Accordion>
        )}
        <Divider />
        <Group justify="space-between">
          {APP_URLS.marketing.changelog ? (
            <Anchor
              component="button"
              type="button"
              aria-label="View full changelog"
              onClick={() => openLink(APP_URLS.marketing.changelog)}
            >
              Full changelog
            </Anchor>
          ) : (
            <span />
          )}
          <Button aria-label="Dismiss what's new modal" onClick={onClose}>
            Got It
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
