import { Center, Stack, Text, Title } from '@mantine/core';

// Shown on the route of a tool that is not part of this build yet.
export function NotBuiltPage({ name, description }: { name: string; description?: string }) {
  return (
    <Center mih={320} data-testid="tool-not-built">
      <Stack align="center" gap="xs" maw={520}>
        <Title order={1} size="h2">
          {name}
        </Title>
        <Text c="dimmed" ta="center">
          {name} is not built yet.
        </Text>
        {description && (
          <Text size="sm" c="dimmed" ta="center">
            {description}
          </Text>
        )}
      </Stack>
    </Center>
  );
}
