import { Center, Stack, Text, Title } from '@mantine/core';
import { useEffect, useState } from 'react';
import { getVersion } from '../host';

export function HomeScreen() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    getVersion().then(setVersion, (e: Error) => setError(e.message));
  }, []);

  return (
    <Center h="100vh">
      <Stack align="center" gap="xs">
        <Title order={1}>Tamblewick</Title>
        <Text c="dimmed" data-testid="app-version">
          {error ? `Version unavailable: ${error}` : version ? `Version ${version}` : 'Starting…'}
        </Text>
      </Stack>
    </Center>
  );
}
