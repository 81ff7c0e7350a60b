// The sharing page's header: who is signed in, the sign-in in progress with its
// connection-code field, and the way to sign in or out.
import { Button, Group, Stack, Text, TextInput, Title } from '@mantine/core';
import { useState } from 'react';
import { openExternalUrl, useContextualHelp } from '../../../core';
import { networkSession } from '../networkInstance';
import { useNetworkAuth } from '../useNetworkAuth';
import { serviceAddress, trackSharing } from './sharingServices';

const BAD_CODE = 'That does not look like a connection code. Copy it exactly as shown.';

export function SignInHeader({ onPublish }: { onPublish: (() => void) | null }) {
  const auth = useNetworkAuth(networkSession, { openExternalUrl, onEvent: trackSharing });
  const signingIn = auth.status === 'signing-in';

  return (
    <Stack gap="xs">
      <Group justify="space-between" align="flex-start">
        <div>
          <Title order={1} size="h2">
            Velloran Network
          </Title>
          <Text size="sm" c="dimmed">
            Community patches, presets and samples for your EP.
          </Text>
        </div>
        <Group gap="xs">
          {auth.status === 'signed-in' ? (
            <>
              {onPublish && <Button onClick={onPublish}>Publish</Button>}
              <Text size="sm" fw={500}>
                {auth.me ? `@${auth.me.handle}` : 'Signed in'}
              </Text>
              <Button variant="default" onClick={() => void auth.signOut()}>
                Sign out
              </Button>
            </>
          ) : signingIn ? (
            <>
              <Text size="sm">Signing in…</Text>
              <Button variant="default" onClick={auth.cancelSignIn}>
                Cancel
              </Button>
            </>
          ) : (
            <Button onClick={() => void auth.signIn()} disabled={auth.status === 'unknown'}>
              Sign in
            </Button>
          )}
        </Group>
      </Group>
      {signingIn && <ConnectionCodeRow complete={auth.completeWithCode} />}
      {auth.error && (
        <Text size="sm" c="red" role="alert">
          {auth.error}
        </Text>
      )}
    </Stack>
  );
}

// Mounted only while signing in, so leaving that state clears the field and its error.
function ConnectionCodeRow({ complete }: { complete(text: string): Promise<boolean> }) {
  const { showHelp, clearHelp } = useContextualHelp();
  const [code, setCode] = useState('');
  const [codeError, setCodeError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (!code.trim() || busy) return;
    setBusy(true);
    try {
      if (await complete(code)) {
        setCode('');
        setCodeError(null);
      } else {
        setCodeError(BAD_CODE);
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <Group
      align="flex-end"
      gap="xs"
      onPointerEnter={() =>
        showHelp(
          'Connection Code',
          'If your browser cannot open the app after you approve sign-in, the website shows a code instead. Paste it here to finish signing in.',
        )
      }
      onPointerLeave={clearHelp}
    >
      <TextInput
        label="Connection Code"
        description={`If the app didn't open after you approved in the browser, paste the code ${serviceAddress()} shows you.`}
        placeholder="Paste your connection code"
        style={{ flex: 1 }}
        value={code}
        disabled={busy}
        error={codeError}
        onChange={(e) => setCode(e.currentTarget.value)}
        onKeyDown={(e) => e.key === 'Enter' && void submit()}
      />
      <Button onClick={() => void submit()} disabled={!code.trim()} loading={busy}>
        Connect
      </Button>
    </Group>
  );
}
