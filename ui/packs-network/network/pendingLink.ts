// The item link the app shell hands to the sharing page: kept until the page takes it.
import { Listeners } from '../../core';
import type { PendingNetworkLink } from './networkTypes';

type Listener = (link: PendingNetworkLink) => void;

let pending: PendingNetworkLink | null = null;
const listeners = new Listeners<[PendingNetworkLink]>();

export function setPendingNetworkLink(link: PendingNetworkLink): void {
  pending = link;
  listeners.notify(link);
}

export function takePendingNetworkLink(): PendingNetworkLink | null {
  const link = pending;
  pending = null;
  return link;
}

export function subscribePendingNetworkLink(listener: Listener): () => void {
  return listeners.subscribe(listener);
}
