// Turns incoming "tamblewick://" links into sign-in completions and item requests, each
// link once, from every way a link reaches the running program: the links it started
// with, the host's later link events, and the arguments of a second launch.
import { currentDeepLinks, isDesktopHost, onHostEvent } from '../../host';
import { parseDeepLink } from './deepLinks';
import type { NetworkSession } from './networkSession';
import type { NetworkDeepLink } from './networkTypes';

export type NetworkLinkHandler = (
  link: Extract<NetworkDeepLink, { kind: 'item' | 'import' }>,
) => unknown;
export type NetworkEventSink = (name: string, properties?: Record<string, unknown>) => void;

export interface IntakeHandlers {
  onLink?: NetworkLinkHandler;
  onEvent?: NetworkEventSink;
}

export interface IntakeHost {
  isDesktop(): boolean;
  currentLinks(): Promise<string[] | null>;
  onLinks(handler: (links: string[]) => void): unknown;
  onNewInstance(handler: (args: string[]) => void): unknown;
}

const realHost: IntakeHost = {
  isDesktop: isDesktopHost,
  currentLinks: currentDeepLinks,
  onLinks: (handler) => onHostEvent('deep-link://new-url', (e) => handler(e.payload ?? [])),
  onNewInstance: (handler) => onHostEvent('newInstance', (e) => handler(e.payload?.args ?? [])),
};

// A refusal is false, or a settled answer saying handled: false; anything else (nothing,
// a promise still running) counts as handled.
export function isLinkHandled(result: unknown): boolean {
  if (result === false) return false;
  if (
    result &&
    typeof result === 'object' &&
    typeof (result as PromiseLike<unknown>).then !== 'function'
  )
    return (result as { handled?: unknown }).handled !== false;
  return true;
}

const registrations = new WeakMap<NetworkSession, IntakeHandlers>();

// Registers the intake once per session; later calls only swap in the newest handlers.
export function registerDeepLinkIntake(
  session: NetworkSession,
  handlers: IntakeHandlers,
  host: IntakeHost = realHost,
): void {
  const existing = registrations.get(session);
  if (existing) {
    existing.onLink = handlers.onLink;
    existing.onEvent = handlers.onEvent;
    return;
  }
  const current: IntakeHandlers = { ...handlers };
  registrations.set(session, current);
  void session.initAuth().catch(() => undefined);
  if (!host.isDesktop()) return;

  const seen = new Set<string>();
  const report: NetworkEventSink = (name, properties) => current.onEvent?.(name, properties);
  const handle = (links: readonly string[]) => {
    for (const raw of links) {
      if (seen.has(raw)) continue;
      seen.add(raw);
      const link = parseDeepLink(raw, session.config.scheme);
      if (link.kind === 'auth') {
        session.completeSignIn(link.code, link.state).then(
          (outcome) =>
            outcome === 'applied' && report('velloran_signin_success', { via: 'deep_link' }),
          () => report('velloran_signin_fail', { via: 'deep_link' }),
        );
      } else if (link.kind === 'item' || link.kind === 'import') {
        const result = current.onLink ? current.onLink(link) : false;
        if (!isLinkHandled(result)) seen.delete(raw);
        else report('velloran_deeplink_open', { kind: link.kind });
      }
    }
  };
  const prefix = `${session.config.scheme}://`;
  try {
    host.onLinks(handle);
  } catch {
    // No link events here; the start links below still count.
  }
  host
    .currentLinks()
    .then((links) => handle(links ?? []))
    .catch(() => undefined);
  try {
    host.onNewInstance((args) => handle(args.filter((a) => a.startsWith(prefix))));
  } catch {
    // No second-launch events here.
  }
}
