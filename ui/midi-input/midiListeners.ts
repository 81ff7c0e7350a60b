// One hook instance's listeners on the shared MIDI wrapper and on the page's raw MIDI access:
// port events, the wrapper coming up, and the access's own state changes, attached again
// whenever the wrapper is rebuilt on a new access.
import { sessionLog } from '../core';
import { messageOf, portCounts } from './midiDevices';
import {
  midiWrapper,
  type RawMidiAccess,
  type RawStateEvent,
  type WrapperPortEvent,
} from './midiWrapper';

const info = (message: string) => sessionLog('info', message);

export interface ListenerSet {
  handlePortsChanged: (event: WrapperPortEvent) => void;
  handleConnected: (event: WrapperPortEvent) => void;
  handleDisconnected: (event: WrapperPortEvent) => void;
  handleEnabled: (event: WrapperPortEvent) => void;
  handleRawStateChange: (event: RawStateEvent) => void;
  rawAccess: RawMidiAccess | null;
  isRegistered: boolean;
}

function attachWrapperListeners(set: ListenerSet): void {
  const pairs: [WrapperPortEvent['type'], (e: WrapperPortEvent) => void][] = [
    ['portschanged', set.handlePortsChanged],
    ['connected', set.handleConnected],
    ['disconnected', set.handleDisconnected],
  ];
  for (const [type, handler] of pairs) {
    midiWrapper.removeListener(type, handler);
    midiWrapper.addListener(type, handler);
  }
}

function attachRawListener(set: ListenerSet): void {
  const current = midiWrapper.interface;
  if (set.rawAccess && set.rawAccess !== current) {
    try {
      set.rawAccess.removeEventListener('statechange', set.handleRawStateChange);
    } catch {
      // The old access may already be gone; nothing to detach then.
    }
    set.rawAccess = null;
  }
  if (!current) {
    sessionLog(
      'warn',
      '[useWebMidi] raw MIDIAccess statechange skipped: WebMidi.interface is null',
    );
    return;
  }
  try {
    current.removeEventListener('statechange', set.handleRawStateChange);
    current.addEventListener('statechange', set.handleRawStateChange);
    set.rawAccess = current;
    info('[useWebMidi] raw MIDIAccess statechange listener attached');
  } catch (error) {
    sessionLog(
      'warn',
      `[useWebMidi] raw MIDIAccess statechange attach failed: ${messageOf(error)}`,
    );
  }
}

/**
 * The listeners of one instance: every port event is logged and handed to `onPortEvent` with
 * its reason; the wrapper coming up attaches the port listeners and calls `onEnabled`.
 */
export function createListenerSet(
  onPortEvent: (reason: string) => void,
  onEnabled: () => void,
): ListenerSet {
  const portText = (event: WrapperPortEvent) =>
    `name=${event.port?.name ?? '?'} id=${event.port?.id ?? '?'} type=${event.port?.type ?? '?'}`;
  const set: ListenerSet = {
    rawAccess: null,
    isRegistered: false,
    handlePortsChanged: () => {
      info(`[useWebMidi] portschanged: ${portCounts()}`);
      onPortEvent('portschanged');
    },
    handleConnected: (event) => {
      info(`[useWebMidi] device connected: ${portText(event)}`);
      onPortEvent('connected');
    },
    handleDisconnected: (event) => {
      info(`[useWebMidi] device disconnected: ${portText(event)}`);
      onPortEvent('disconnected');
    },
    handleEnabled: () => {
      attachWrapperListeners(set);
      attachRawListener(set);
      info(`[useWebMidi] WebMidi enabled, ${portCounts()}`);
      onEnabled();
    },
    handleRawStateChange: (event) => {
      const port = event.port as
        | { name?: string | null; id?: string; type?: string; state?: string; connection?: string }
        | null
        | undefined;
      info(
        `[useWebMidi] raw MIDIAccess statechange: port=${port?.name ?? '?'} id=${port?.id ?? '?'} ` +
          `type=${port?.type ?? '?'} state=${port?.state ?? '?'} connection=${port?.connection ?? '?'}`,
      );
      onPortEvent('raw statechange');
    },
  };
  return set;
}

/** Listens for the wrapper coming up, and to its ports and access when it is up already. */
export function registerListeners(set: ListenerSet): void {
  midiWrapper.removeListener('enabled', set.handleEnabled);
  midiWrapper.addListener('enabled', set.handleEnabled);
  if (midiWrapper.enabled) {
    attachWrapperListeners(set);
    attachRawListener(set);
  }
  set.isRegistered = true;
}

export function detachListeners(set: ListenerSet): void {
  if (!set.isRegistered) return;
  midiWrapper.removeListener('portschanged', set.handlePortsChanged);
  midiWrapper.removeListener('connected', set.handleConnected);
  midiWrapper.removeListener('disconnected', set.handleDisconnected);
  midiWrapper.removeListener('enabled', set.handleEnabled);
  try {
    set.rawAccess?.removeEventListener('statechange', set.handleRawStateChange);
  } catch {
    // Already gone with its access.
  }
  set.rawAccess = null;
  set.isRegistered = false;
}
