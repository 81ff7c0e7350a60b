// The "tamblewick" link grammar: sign-in returns, item and import links, and the
// connection code a user pastes when the browser could not reopen the app.
import type { ConnectionCode, NetworkDeepLink } from './networkTypes';

export const LINK_TOKEN_PATTERN = /^[A-Za-z0-9_-]{1,128}$/;

// Split by hand: the web view's URL parser does not take a host out of links of a
// scheme it does not know.
const LINK_SHAPE = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)(\?[^#]*)?/;

export function parseDeepLink(url: string, scheme: string): NetworkDeepLink {
  const unknown: NetworkDeepLink = { kind: 'unknown', raw: url };
  try {
    new URL(url);
  } catch {
    return unknown;
  }
  const parts = LINK_SHAPE.exec(url);
  if (!parts || parts[1].toLowerCase() !== scheme.toLowerCase()) return unknown;
  const host = parts[2].toLowerCase();
  const segment = parts[3].replace(/^\/+/, '').split('/')[0];
  if (host === 'auth') {
    const query = new URLSearchParams(parts[4] ?? '');
    const code = query.get('code') ?? '';
    const state = query.get('state') ?? '';
    return LINK_TOKEN_PATTERN.test(code) && LINK_TOKEN_PATTERN.test(state)
      ? { kind: 'auth', code, state }
      : unknown;
  }
  let decoded: string;
  try {
    decoded = decodeURIComponent(segment);
  } catch {
    return unknown;
  }
  // Slugs and ids follow the same character rule as codes and states, so a link can
  // never name "..", a path or a query of the service's address space.
  if (!LINK_TOKEN_PATTERN.test(decoded)) return unknown;
  if (host === 'item') return { kind: 'item', slug: decoded };
  if (host === 'import') return { kind: 'import', id: decoded };
  return unknown;
}

export function parseConnectionCode(text: string, scheme: string): ConnectionCode | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  if (trimmed.toLowerCase().startsWith(scheme.toLowerCase() + ':')) {
    const link = parseDeepLink(trimmed, scheme);
    return link.kind === 'auth' ? { code: link.code, state: link.state } : null;
  }
  const dot = trimmed.indexOf('.');
  if (dot <= 0 || dot === trimmed.length - 1) return null;
  const code = trimmed.slice(0, dot);
  const state = trimmed.slice(dot + 1);
  return LINK_TOKEN_PATTERN.test(code) && LINK_TOKEN_PATTERN.test(state) ? { code, state } : null;
}
