import { describe, expect, it } from 'vitest';
import { type TokenStorageHost, networkTokenStorage } from './tokenStorage';

const TOKEN = { token: 'tok-1', expiresAt: '2027-03-01T00:00:00.000Z' };

// A desktop host with a credential store (or none) and the settings file as maps.
function fakeHost(options: { store?: boolean; file?: Record<string, unknown> } = {}) {
  const secrets = new Map<string, string>();
  const file = new Map(Object.entries(options.file ?? {}));
  const warnings: string[] = [];
  let saves = 0;
  const noStore = () => Promise.reject(new Error('No credential store is available'));
  const host: TokenStorageHost = {
    isDesktop: () => true,
    readSecret: async (key) => (options.store === false ? noStore() : (secrets.get(key) ?? null)),
    writeSecret: async (key, secret) =>
      options.store === false ? noStore() : void secrets.set(key, secret),
    deleteSecret: async (key) => (options.store === false ? noStore() : secrets.delete(key)),
    fileGet: async (_f, key) => file.get(key),
    fileDelete: async (_f, key) => file.delete(key),
    fileSave: async () => void saves++,
    warn: (m) => warnings.push(m),
  };
  return { host, secrets, file, warnings, saves: () => saves };
}

describe('networkTokenStorage in the desktop program', () => {
  it('moves a token left in velloran.dat into the credential store', async () => {
    const h = fakeHost({ file: { app_token: TOKEN, other: 1 } });
    const storage = networkTokenStorage('velloran.dat', 'app_token', h.host);
    expect(await storage.load()).toEqual(TOKEN);
    expect(JSON.parse(h.secrets.get('app_token')!)).toEqual(TOKEN);
    expect([...h.file.keys()]).toEqual(['other']);
    expect(h.saves()).toBe(1);
    expect(await storage.load()).toEqual(TOKEN);
  });

  it('keeps the file copy when there is no credential store to move it to', async () => {
    const h = fakeHost({ store: false, file: { app_token: TOKEN } });
    const storage = networkTokenStorage('velloran.dat', 'app_token', h.host);
    expect(await storage.load()).toBeNull();
    expect(h.file.has('app_token')).toBe(true);
  });

  it('without a credential store keeps the token in memory only and warns without it', async () => {
    const h = fakeHost({ store: false });
    const storage = networkTokenStorage('velloran.dat', 'app_token', h.host);
    await storage.save(TOKEN);
    expect(h.warnings).toEqual([
      '[velloran] could not persist token: No credential store is available',
    ]);
    expect(h.warnings.join()).not.toContain(TOKEN.token);
    expect(h.file.size).toBe(0);
    await storage.clear();
  });

  it('clear removes the credential and any file copy', async () => {
    const h = fakeHost({ file: { app_token: TOKEN } });
    const storage = networkTokenStorage('velloran.dat', 'app_token', h.host);
    h.secrets.set('app_token', JSON.stringify(TOKEN));
    await storage.clear();
    expect(h.secrets.size).toBe(0);
    expect(h.file.size).toBe(0);
    expect(await storage.load()).toBeNull();
  });
});

describe('networkTokenStorage in a plain browser', () => {
  it('keeps the token in memory only', async () => {
    const h = fakeHost({ file: { app_token: TOKEN } });
    const storage = networkTokenStorage('velloran.dat', 'app_token', {
      ...h.host,
      isDesktop: () => false,
    });
    expect(await storage.load()).toBeNull();
    await storage.save(TOKEN);
    expect(await storage.load()).toEqual(TOKEN);
    expect(h.secrets.size).toBe(0);
  });
});
