// The first-run dialog: terms of use, a backup confirmation and the analytics choice.
import { Anchor, Button, Checkbox, Modal, Stack, Text, Title } from '@mantine/core';
import { useState } from 'react';
import { PRODUCT_NAME } from '../../core/settings/constants';
import { openExternalUrl } from '../../core/outside/openExternalUrl';
import { useLegalDocuments } from '../legal/LegalDocumentDialog';
import { WELCOME_TEXTS, type LegalKind } from '../legal/legalDocuments';

export const LEGAL_LINKS: { label: string; description: string; kind: LegalKind }[] = [
  { label: 'Terms of Service', description: 'How you may use the software', kind: 'terms' },
  { label: 'Privacy Policy', description: 'How I handle your data', kind: 'privacy' },
  { label: 'Licence Agreement', description: 'Software licence terms', kind: 'license' },
  {
    label: 'Legal & Interoperability',
    description: 'How this software is legally developed',
    kind: 'legalInfo',
  },
  {
    label: 'Accessibility Statement',
    description: 'My commitment to accessibility',
    kind: 'accessibility',
  },
];

export function openLink(url: string): void {
  if (url) void openExternalUrl(url).catch((e) => console.error('Failed to open link:', e));
}

export function WelcomeDialog({
  opened,
  onAccept,
}: {
  opened: boolean;
  onAccept: (analytics: boolean) => void;
}) {
  const [terms, setTerms] = useState(false);
  const [backup, setBackup] = useState(false);
  const [analytics, setAnalytics] = useState(false);
  const legal = useLegalDocuments();
  return (
    <Modal
      opened={opened}
      onClose={() => undefined}
      centered
      size="lg"
      withCloseButton={false}
      closeOnClickOutside={false}
      closeOnEscape={false}
      title={<Title order={3}>Welcome to Tamblewick</Title>}
    >
      <Stack gap="sm">
        <Text>
          Thank you for installing {PRODUCT_NAME}. Before you get started, please review my legal
          terms.
        </Text>
        <Text size="sm" c="dimmed">
          {WELCOME_TEXTS.interoperability}
        </Text>
        <Stack gap={2}>
          {LEGAL_LINKS.map((l) => (
            <Text size="sm" key={l.label}>
              <Anchor component="button" type="button" onClick={() => legal.open(l.kind)}>
                {l.label}
              </Anchor>{' '}
              – {l.description}
            </Text>
          ))}
        </Stack>
        <Checkbox
          label="I have read and agree to the Terms of Service, Privacy Policy and Licence Agreement"
          checked={terms}
          onChange={(e) => setTerms(e.currentTarget.checked)}
        />
        <Title order={5}>Before You Start</Title>
        <Text size="sm">{WELCOME_TEXTS.backupWarning}</Text>
        <Checkbox
          label={WELCOME_TEXTS.backupCheck}
          checked={backup}
          onChange={(e) => setBackup(e.currentTarget.checked)}
        />
        <Title order={5}>Anonymous Usage Analytics</Title>
        <Text size="sm">
          If you opt in, Tamblewick sends me anonymous usage data: which features you use, not your
          files or personal information. It helps me decide what to improve. It&apos;s off unless
          you tick the box, and you can change it any time in Settings.
        </Text>
        <Checkbox
          label="Share anonymous usage analytics"
          checked={analytics}
          onChange={(e) => setAnalytics(e.currentTarget.checked)}
        />
        <Button
          aria-label="Continue with Tamblewick"
          disabled={!terms || !backup}
          onClick={() => onAccept(analytics)}
        >
          Continue
        </Button>
        <Text size="xs" ta="center" c="dimmed">
          {WELCOME_TEXTS.affiliation}
        </Text>
      </Stack>
      {legal.dialog}
    </Modal>
  );
}
