import { invoke } from '../../host';

// The host's key-value store service: named store files in the app data folder, each
// key holding a JSON value. A store is loaded once per run and then used by its id.
const loaded = new Map<string, Promise<number>>();

function storeId(path: string): Promise<number> {
  let rid = loaded.get(path);
  if (!rid) {
    rid = invoke<number>('plugin:store|load', { path, options: { autoSave: false } });
    loaded.set(path, rid);
    rid.catch(() => loaded.delete(path));
  }
  return rid;
}

export async function storeGet<T = unknown>(
  store: string,
  key: string,
): Promise<T | null | undefined> {
  const answer = await invoke<[T | null, boolean]>('plugin:store|get', {
    rid: await storeId(store),
    key,
  });
  return answer[1] ? answer[0] : undefined;
}

export async function storeSet(store: string, key: string, value: unknown): Promise<void> {
  await invoke('plugin:store|set', { rid: await storeId(store), key, value });
}

export async function storeDelete(store: string, key: string): Promise<boolean> {
  return invoke<boolean>('plugin:store|delete', { rid: await storeId(store), key });
}

export async function storeKeys(store: string): Promise<string[]> {
  return invoke<string[]>('plugin:store|keys', { rid: await storeId(store) });
}

export async function storeSave(store: string): Promise<void> {
  await invoke('plugin:store|save', { rid: await storeId(store) });
}

// For tests: forget the loaded store ids, as a new page load would.
export function forgetLoadedStoresForTests(): void {
  loaded.clear();
}
