import { invoke } from '../../host';

// The host's key-value store service: named store files in the app data folder,
// each key holding a JSON value.
export function storeGet<T = unknown>(store: string, key: string): Promise<T | null | undefined> {
  return invoke<T | null | undefined>('plugin:store|get', { store, key });
}

export function storeSet(store: string, key: string, value: unknown): Promise<void> {
  return invoke<void>('plugin:store|set', { store, key, value });
}

export function storeDelete(store: string, key: string): Promise<boolean> {
  return invoke<boolean>('plugin:store|delete', { store, key });
}

export function storeKeys(store: string): Promise<string[]> {
  return invoke<string[]>('plugin:store|keys', { store });
}

export function storeSave(store: string): Promise<void> {
  return invoke<void>('plugin:store|save', { store });
}
