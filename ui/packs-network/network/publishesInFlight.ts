// The publishes on their way to the sharing service, at most one per item: a second publish
// of an item while one runs is never sent; it joins the one on its way and learns how it ends.
// The service takes no key that would make a repeated upload one item, so the guard is ours,
// and it lives with the client, below every dialog that publishes.
import type { PublishRun } from '../../core';
import { sha256Hex } from '../../core/files/sha256';

export class PublishesInFlight {
  private readonly running = new Map<string, Promise<unknown>>();

  /** Runs `publish` for `item` unless one runs for it already: then answers that one, joined. */
  run<T>(item: string, publish: () => Promise<T>): PublishRun<T> {
    const under = this.running.get(item);
    if (under) return { joined: true, result: under as Promise<T> };
    const result = (async () => publish())();
    this.running.set(item, result);
    const forget = () => {
      if (this.running.get(item) === result) this.running.delete(item);
    };
    result.then(forget, forget);
    return { joined: false, result };
  }

  /** Whether a publish of `item` is on its way. */
  has(item: string): boolean {
    return this.running.has(item);
  }
}

/** The item a patch is: its bytes, by their SHA-256 digest, so the same patch is one item. */
export const patchItem = async (bytes: Uint8Array) => `patch:${await sha256Hex(bytes)}`;

/** The item a library project is: its library id. */
export const projectItem = (projectId: string) => `project:${projectId}`;
