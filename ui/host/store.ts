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

export const loadStore = async (path: string, options?: { defaults?: Record<string, unknown>; autoSave?: boolean }) =>
  storeOf(await store<number>('load', { path, options }));

export const getStore = async (path: string) => {
  const rid = await store<number | null>('get_store', { path });
  return rid === null ? null : storeOf(rid);
};
