import {
  Badge,
  Box,
  Button,
  Group,
  Modal,
  SimpleGrid,
  Stack,
  Text,
  UnstyledButton,
} from '@mantine/core';
import { useState } from 'react';
import { useTheme } from './ThemeContext';
import type { ThemeDefinition } from './types';

const SCHEME_LABEL = { light: '☀ Light', dark: '☾ Dark', auto: '◐ Auto' } as const;

function Swatches({ theme }: { theme: ThemeDefinition }) {
  return (
    <Group gap={4}>
      {theme.metadata.swatchColors.map((c, i) => (
        <Box
          key={i}
          w={20}
          h={20}
          style={{ background: c, border: '1px solid var(--mantine-color-default-border)' }}
        />
      ))}
    </Group>
  );
}

function SchemeBadge({ theme }: { theme: ThemeDefinition }) {
  return (
    <Badge variant="light" size="sm">
      {SCHEME_LABEL[theme.metadata.colorScheme]}
    </Badge>
  );
}

export function ThemeGrid({ onThemeSelect }: { onThemeSelect?: (id: string) => void }) {
  const { activeTheme, setThemeId, availableThemes } = useTheme();
  return (
    <SimpleGrid cols={{ base: 1, sm: 2, md: 3 }}>
      {availableThemes.map((t) => {
        const active = t.metadata.id === activeTheme.metadata.id;
        return (
          <UnstyledButton
            key={t.metadata.id}
            aria-label={`Select ${t.metadata.name} theme`}
            aria-pressed={active}
            mih={48}
            p="sm"
            style={{
              border: `2px solid ${active ? 'var(--mantine-primary-color-filled)' : 'var(--mantine-color-default-border)'}`,
              borderRadius: 'var(--mantine-radius-default)',
            }}
            onClick={() => {
              setThemeId(t.metadata.id);
              onThemeSelect?.(t.metadata.id);
            }}
          >
            <Stack gap={6}>
              <Group justify="space-between">
                <Text fw={600}>
                  {active ? '✓ ' : ''}
                  {t.metadata.name}
                </Text>
                <SchemeBadge theme={t} />
              </Group>
              <Text size="sm" c="dimmed" lineClamp={2}>
                {t.metadata.description}
              </Text>
              <Swatches theme={t} />
            </Stack>
          </UnstyledButton>
        );
      })}
    </SimpleGrid>
  );
}

export function ThemeChooser({ onThemeSelect }: { onThemeSelect?: (id: string) => void }) {
  const { activeTheme } = useTheme();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Group justify="space-between" align="flex-start">
        <Stack gap={6}>
          <Swatches theme={activeTheme} />
          <Group gap="xs">
            <Text fw={600}>{activeTheme.metadata.name}</Text>
            <SchemeBadge theme={activeTheme} />
          </Group>
          <Text size="sm" c="dimmed">
            {activeTheme.metadata.description}
          </Text>
        </Stack>
        <Button mih={48} onClick={() => setOpen(true)}>
          Change Theme
        </Button>
      </Group>
      <Modal
        opened={open}
        onClose={() => setOpen(false)}
        title="Choose a Theme"
        size="xl"
        closeButtonProps={{ 'aria-label': 'Close Theme Chooser' }}
        // The theme cards describe themselves; the floating help card would only repeat the
        // settings page's help over the dialog's Done button.
        data-help-exempt
        styles={{ content: { maxHeight: 'min(90vh, 760px)' } }}
      >
        <ThemeGrid onThemeSelect={onThemeSelect} />
        <Group
          justify="flex-end"
          pt="md"
          style={{ position: 'sticky', bottom: 0, background: 'var(--mantine-color-body)' }}
        >
          <Button mih={48} onClick={() => setOpen(false)}>
            Done
          </Button>
        </Group>
      </Modal>
    </>
  );
}
