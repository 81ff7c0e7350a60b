// The sign-in state of a session for a component, with its sign-in actions.
import { useCallback, useEffect, useState } from 'react';
import type { NetworkEventSink } from './deepLinkIntake';
import { parseConnectionCode } from './deepLinks';
import type { AuthState, NetworkSession } from './networkSession';

export interface NetworkAuthOptions {
  openExternalUrl?: (url: string) => unknown;
  onEvent?: NetworkEventSink;
  scopes?: readonly string[];
}

export interface NetworkAuth extends AuthState {
  signIn(): Promise<void>;
  signOut(): Promise<void>;
  cancelSignIn(): void;
  completeWithCode(text: string): Promise<boolean>;
}

export function useNetworkAuth(
  session: NetworkSession,
  { openExternalUrl, onEvent, scopes }: NetworkAuthOptions = {},
): NetworkAuth {
  const [state, setState] = useState<AuthState>(session.getAuthState);
  useEffect(() => session.subscribe(setState), [session]);

  const signIn = useCallback(async () => {
    onEvent?.('velloran_signin_start');
    const url = await session.startSignIn(scopes);
    if (openExternalUrl) await openExternalUrl(url);
    else window.open(url, '_blank', 'noopener,noreferrer');
  }, [session, scopes, openExternalUrl, onEvent]);

  const signOut = useCallback(async () => {
    await session.signOut();
    onEvent?.('velloran_signout');
  }, [session, onEvent]);

  const cancelSignIn = useCallback(() => session.cancelSignIn(), [session]);

  const completeWithCode = useCallback(
    async (text: string) => {
      const code = parseConnectionCode(text, session.config.scheme);
      if (!code) return false;
      try {
        const outcome = await session.completeSignIn(code.code, code.state);
        if (outcome === 'applied') onEvent?.('velloran_signin_success', { via: 'pasted_code' });
      } catch {
        onEvent?.('velloran_signin_fail', { via: 'pasted_code' });
      }
      return true;
    },
    [session, onEvent],
  );

  return { ...state, signIn, signOut, cancelSignIn, completeWithCode };
}
