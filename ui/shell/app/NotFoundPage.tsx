import { Button, Center, Stack, Text, Title } from '@mantine/core';
import { useLocation, useNavigate } from 'react-router';
import { DEFAULT_ROUTE, TOOL_ROUTE_INFO } from './toolRoutes';

// Shown for an address no page answers (an old bookmark, a mistyped deep link), with
// the way back to the start page.
export function NotFoundPage() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <Center mih={320} data-testid="page-not-found">
      <Stack align="center" gap="xs" maw={520}>
        <Title order={1} size="h2">
          Page not found
        </Title>
        <Text c="dimmed" ta="center">
          There is no page at {pathname}. It may have moved, or the link may be mistyped.
        </Text>
        <Button onClick={() => void navigate(DEFAULT_ROUTE)}>
          Go to {TOOL_ROUTE_INFO[0].name}
        </Button>
      </Stack>
    </Center>
  );
}
