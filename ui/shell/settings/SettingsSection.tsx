import { Card, Stack, Title } from '@mantine/core';
import type { ReactNode } from 'react';
import { HelpHover } from '../../core/widgets/ContextualHelp';

export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Card withBorder>
      <Stack gap="sm">
        <Title order={2} size="h4">
          {title}
        </Title>
        {children}
      </Stack>
    </Card>
  );
}

// A labelled setting with its hover help.
export function Setting({ help, children }: { help: [string, string]; children: ReactNode }) {
  return (
    <HelpHover title={help[0]} text={help[1]}>
      <Stack gap={4}>{children}</Stack>
    </HelpHover>
  );
}
