// The device list the MIDI hook shows, built from the shared wrapper, and the check that
// notices when the wrapper's lists have drifted away from the access underneath them.
import { isSessionLogVerbose, sessionLog } from '../core';
import { midiWrapper, rawPortIds } from './midiWrapper';
import type { WebMidiDevice } from './types';

const CONNECTIONS = new Set(['open', 'closed', 'pending']);

interface PortLike {
  id?: string | null;
  name?: string | null;
  manufacturer?: string | null;
  state?: string;
  connection?: string;
}

function toDevice(port: PortLike, type: 'input' | 'output'): WebMidiDevice | null {
  if (!port.id || port.id.trim() === '' || port.state === 'disconnected') return null;
  return {
    id: port.id,
    name: port.name || (type === 'input' ? 'Unknown Input' : 'Unknown Output'),
    manufacturer: port.manufacturer || 'Unknown',
    type,
    state: CONNECTIONS.has(port.connection ?? '') ? 'connected' : 'error',
  };
}

/** All inputs in the wrapper's order, then all outputs; blank ids and unplugged ports left out. */
export function listMidiDevices(): WebMidiDevice[] {
  const devices: WebMidiDevice[] = [];
  for (const port of midiWrapper.inputs) {
    const device = toDevice(port, 'input');
    if (device) devices.push(device);
  }
  for (const port of midiWrapper.outputs) {
    const device = toDevice(port, 'output');
    if (device) devices.push(device);
  }
  return devices;
}

export function devicesDiffer(a: readonly WebMidiDevice[], b: readonly WebMidiDevice[]): boolean {
  if (a.length !== b.length) return true;
  return a.some((device, i) => !b[i] || b[i].id !== device.id || b[i].state !== device.state);
}

export const portCounts = () =>
  `inputs=${midiWrapper.inputs.length} outputs=${midiWrapper.outputs.length}`;

const sorted = (ids: string[]) => [...ids].sort();
const sameIds = (a: string[], b: string[]) =>
  a.length === b.length && sorted(a).every((id, i) => id === sorted(b)[i]);

/**
 * Compares the access's ports with the wrapper's lists and rebuilds the lists when they
 * differ; `publish` receives the fresh device list. True when a rebuild happened.
 */
export function reconcileMidiPorts(
  source: string,
  publish: (devices: WebMidiDevice[]) => void,
): boolean {
  const access = midiWrapper.interface;
  if (!midiWrapper.enabled || !access) return false;
  const native = rawPortIds(access);
  const wrapperInputs = midiWrapper.inputs.map((p) => p.id);
  const wrapperOutputs = midiWrapper.outputs.map((p) => p.id);
  if (sameIds(native.inputs, wrapperInputs) && sameIds(native.outputs, wrapperOutputs)) {
    return false;
  }
  const line =
    `[useWebMidi] native/wrapper port divergence detected: source=${source} ` +
    `nativeInputs=${native.inputs.length} wrapperInputs=${wrapperInputs.length} ` +
    `nativeOutputs=${native.outputs.length} wrapperOutputs=${wrapperOutputs.length}`;
  sessionLog('warn', line);
  if (!isSessionLogVerbose()) console.warn(line);
  try {
    midiWrapper.rebuildPorts();
  } catch (error) {
    sessionLog(
      'error',
      `[useWebMidi] native/wrapper reconciliation failed: source=${source} message=${messageOf(error)}`,
    );
    return false;
  }
  const devices = listMidiDevices();
  publish(devices);
  sessionLog(
    'info',
    `[useWebMidi] native/wrapper reconciliation complete: source=${source} ${portCounts()} visible=${devices.length}`,
  );
  return true;
}

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
