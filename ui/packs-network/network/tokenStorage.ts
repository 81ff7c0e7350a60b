// Where the sharing-service token is kept: in memory for the run and, inside the desktop
// program, in the operating system's credential store across runs. A token an older
// version left in the settings file "velloran.dat" is moved into the credential store.
import { checkRecord, errorText, sessionLog } from '../../core';
import {
  credentialDelete,
  credentialRead,
  credentialWrite,
  isDesktopHost,
  storeDelete,
  storeGet,
  storeSave,
} from '../../host';
import { ANSWER_NAMES, AppTokenRecord } from './networkRecords';
import type { TokenStorage } from './networkSession';
import type { AppToken } from './networkTypes';

export function createMemoryTokenStorage(): TokenStorage {
  let held: AppToken | null = null;
  return {
    load: async () => held,
    save: async (token) => {
      held = token;
    },
    clear: async () => {
      held = null;
    },
  };
}

export interface TokenStorageHost {
  isDesktop(): boolean;
  readSecret(key: string): Promise<string | null>;
  writeSecret(key: string, secret: string): Promise<unknown>;
  deleteSecret(key: string): Promise<unknown>;
  fileGet(file: string, key: string): Promise<unknown>;
  fileDelete(file: string, key: string): Promise<unknown>;
  fileSave(file: string): Promise<unknown>;
  warn(message: string): void;
}

const realHost: TokenStorageHost = {
  isDesktop: isDesktopHost,
  readSecret: credentialRead,
  writeSecret: credentialWrite,
  deleteSecret: credentialDelete,
  fileGet: (file, key) => storeGet(file, key),
  fileDelete: (file, key) => storeDelete(file, key),
  fileSave: (file) => storeSave(file),
  warn: (message) => sessionLog('warn', message),
};

// A stored token, whether kept as a record or as its JSON text, read through the token's
// schema; one that is not JSON or does not fit is named in the log and counts as none (as
// does no token at all).
export function readStoredToken(value: unknown): AppToken | null {
  if (value === undefined || value === null) return null;
  let record = value;
  if (typeof value === 'string') {
    try {
      record = JSON.parse(value);
    } catch {
      sessionLog('warn', `[velloran] ${ANSWER_NAMES.storedToken} is not JSON. Sign in again.`);
      return null;
    }
  }
  const reading = checkRecord(AppTokenRecord, record, ANSWER_NAMES.storedToken);
  if (reading.ok) return reading.value;
  sessionLog('warn', `[velloran] ${reading.damage.message} Sign in again.`);
  return null;
}

export function networkTokenStorage(
  file = 'velloran.dat',
  key = 'app_token',
  host: TokenStorageHost = realHost,
): TokenStorage {
  const memory = createMemoryTokenStorage();

  async function takeOverFromFile(): Promise<AppToken | null> {
    const token = readStoredToken(await host.fileGet(file, key).catch(() => undefined));
    if (!token) return null;
    try {
      await host.writeSecret(key, JSON.stringify(token));
    } catch (error) {
      // Without a credential store the file keeps it: moving it would lose it.
      host.warn(`[velloran] could not persist token: ${errorText(error)}`);
      return token;
    }
    try {
      await host.fileDelete(file, key);
      await host.fileSave(file);
    } catch (error) {
      host.warn(`[velloran] could not remove the old token copy: ${errorText(error)}`);
    }
    return token;
  }

  return {
    async load() {
      if (!host.isDesktop()) return memory.load();
      let secret: string | null;
      try {
        secret = await host.readSecret(key);
      } catch {
        return null;
      }
      if (secret !== null) return readStoredToken(secret);
      return takeOverFromFile();
    },
    async save(token) {
      await memory.save(token);
      if (!host.isDesktop()) return;
      try {
        await host.writeSecret(key, JSON.stringify(token));
      } catch (error) {
        host.warn(`[velloran] could not persist token: ${errorText(error)}`);
      }
    },
    async clear() {
      await memory.clear();
      if (!host.isDesktop()) return;
      await host.deleteSecret(key).catch(() => undefined);
      try {
        if (await host.fileDelete(file, key)) await host.fileSave(file);
      } catch {
        // Nothing was there to remove.
      }
    },
  };
}
