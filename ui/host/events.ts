import { listen } from './bridge';
import type { HostEventName } from './contract';
import type { HostEvent, UnlistenFn } from './types';

// The host's events with their payloads.

/** A MIDI port as the host's port bridge names it. */
interface MidiPortInfo {
  id: string;
  name: string;
}

export interface HostEventPayloads {
  newInstance: { args: string[]; cwd: string };
  'deep-link://new-url': string[];
  systemTray: { message: 'bf-sep' | 'af-sep' | 'toggle-visibility' | 'quit' | 'toggle-tray-icon' };
  'system-tray': { message: 'left-click' };
  'midi://ports': { inputs: MidiPortInfo[]; outputs: MidiPortInfo[]; available?: boolean };
  'midi://message': { id: string; timestamp: number; data: number[] };
  'stems://progress': {
    job_id: string;
    pct: number;
    stage: 'preparing' | 'separating' | 'writing';
  };
  'stems://download-progress': { download_id: string; received: number; total: number };
}

export function onHostEvent<E extends HostEventName>(
  event: E,
  handler: (event: HostEvent<HostEventPayloads[E]>) => void,
): UnlistenFn {
  return listen<HostEventPayloads[E]>(event, handler);
}
