import { afterEach, describe, expect, it, vi } from 'vitest';
import { setBetaTester } from '../../core/settings/featureFlags';
import { BROWSER_PREFERENCES_KEY } from '../../core/settings/preferences';
import { setPendingNetworkLink } from './integrations';
import { openSharingLink } from './useSharingLinks';

// The shell's side only: what it hands to the sharing tool's pending-link store.
vi.mock('./integrations', () => ({
  setPendingNetworkLink: vi.fn(),
  networkSession: {},
  useNetworkDeepLinks: vi.fn(),
}));

afterEach(() => {
  setBetaTester(false);
  localStorage.clear();
  vi.mocked(setPendingNetworkLink).mockClear();
});

const takePendingNetworkLink = () =>
  vi.mocked(setPendingNetworkLink).mock.calls.at(-1)?.[0] ?? null;

async function open(link: Parameters<typeof openSharingLink>[0]) {
  const visits: string[] = [];
  const beta: boolean[] = [];
  await openSharingLink(link, {
    applyBeta: (on) => beta.push(on),
    navigate: (p) => visits.push(p),
  });
  return { visits, beta, pending: takePendingNetworkLink() };
}

describe('sharing links in the app shell', () => {
  it('switch on beta-tester mode from the stored preference and open the page with the item', async () => {
    localStorage.setItem(BROWSER_PREFERENCES_KEY, JSON.stringify({ betaTesterMode: true }));
    expect(await open({ kind: 'import', id: '42' })).toEqual({
      visits: ['/velloran-network'],
      beta: [true],
      pending: { kind: 'item', ref: '42' },
    });
  });

  it('leave the link alone while the page is hidden', async () => {
    expect(await open({ kind: 'item', slug: 'dusty-keys' })).toEqual({
      visits: [],
      beta: [],
      pending: null,
    });
    setBetaTester(true);
    expect((await open({ kind: 'item', slug: 'dusty-keys' })).pending).toEqual({
      kind: 'item',
      ref: 'dusty-keys',
    });
  });
});
