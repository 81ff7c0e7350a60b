import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Key-value store files (the UI's settings) in the application's data folder.

const store = <T>(command: ServiceCommand<'store'>, args: Record<string, unknown>) =>
  invoke<T>(serviceCommand('store', command), args);

export interface Store {
  rid: number;
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<null>;
  has(key: string): Promise<boolean>;
  delete(key: string): Promise<boolean>;
  clear(): Promise<null>;
  reset(): Promise<null>;
  keys(): Promise<string[]>;
  values(): Promise<unknown[]>;
  entries(): Promise<[string, unknown][]>;
  length(): Promise<number>;
  reload(): Promise<null>;
  save(): Promise<null>;
}

function storeOf(rid: number): Store {
  return {
    rid,
    async get<T>(key: string) {
      const [value, found] = await store<[T | null, boolean]>('get', { rid, key });
      return found ? (value as T) : undefined;
    },
    set: (key, value) => store('set', { rid, key, value }),
    has: (key) => store('has', { rid, key }),
    delete: (key) => store('delete', { rid, key }),
    clear: () => store('clear', { rid }),
    reset: () => store('reset', { rid }),
    keys: () => store('keys', { rid }),
    values: () => store('values', { rid }),
    entries: () => store('entries', { rid }),
    length: () => store('length', { rid }),
    reload: () => store('reload', { rid }),
    save: () => store('save', { rid }),
  };
}

export const loadStore = async (
  path: string,
  options?: { defaults?: Record<string, unknown>; autoSave?: boolean },
) => storeOf(await store<number>('load', { path, options }));

// Each store file is loaded once per run and then used by its id; a failed load is
// forgotten so the next call tries again.
const opened = new Map<string, Promise<Store>>();

export function openStore(path: string): Promise<Store> {
  let store = opened.get(path);
  if (!store) {
    store = loadStore(path, { autoSave: false });
    opened.set(path, store);
    store.catch(() => opened.delete(path));
  }
  return store;
}

export const storeGet = async <T = unknown>(path: string, key: string) =>
  (await openStore(path)).get<T>(key);
export const storeSet = async (path: string, key: string, value: unknown) =>
  (await openStore(path)).set(key, value);
export const storeDelete = async (path: string, key: string) => (await openStore(path)).delete(key);
export const storeKeys = async (path: string) => (await openStore(path)).keys();
export const storeSave = async (path: string) => (await openStore(path)).save();

// For tests: forget the loaded store ids, as a new page load would.
export function forgetLoadedStoresForTests(): void {
  opened.clear();
}
