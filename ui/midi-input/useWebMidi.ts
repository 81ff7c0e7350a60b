// The UI's own MIDI ports, apart from the samplers' device connection: opens the page's
// Web MIDI access, keeps the list of inputs and outputs current (wrapper events, the access's
// own events and a two-second poll that repairs drifted lists), sends notes and delivers
// incoming ones. Each call is an instance with its own state and poll over one shared wrapper.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isMobile, isSessionLogVerbose, sessionLog, errorText } from '../core';
import {
  devicesDiffer,
  listMidiDevices,
  messageOf,
  portCounts,
  reconcileMidiPorts,
} from './midiDevices';
import {
  midiWrapper,
  pageRequestMidiAccess,
  type MidiWrapperOutput,
  type RawMidiAccess,
  type RawStateEvent,
  type WrapperNoteEvent,
  type WrapperPortEvent,
} from './midiWrapper';
import type { MidiNoteEvent, WebMidiApi, WebMidiDevice, WebMidiState } from './types';

export const MIDI_POLL_INTERVAL_MS = 2000;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const yesNo = (on: boolean) => (on ? 'Y' : 'N');
const info = (message: string) => sessionLog('info', message);

interface ListenerSet {
  handlePortsChanged: (event: WrapperPortEvent) => void;
  handleConnected: (event: WrapperPortEvent) => void;
  handleDisconnected: (event: WrapperPortEvent) => void;
  handleEnabled: (event: WrapperPortEvent) => void;
  handleRawStateChange: (event: RawStateEvent) => void;
  rawAccess: RawMidiAccess | null;
  isRegistered: boolean;
}

function initialState(): WebMidiState {
  return {
    isSupported: midiWrapper.supported,
    isInitialized: midiWrapper.enabled,
    // An earlier instance or page may have enabled the shared wrapper already.
    devices: midiWrapper.enabled ? listMidiDevices() : [],
    isConnecting: false,
    error: null,
  };
}

function countRaw(access: RawMidiAccess): string {
  const count = (m: { values(): IterableIterator<unknown> }) => [...m.values()].length;
  return `inputs=${count(access.inputs)} outputs=${count(access.outputs)}`;
}

export function useWebMidi(): WebMidiApi {
  const [state, setState] = useState<WebMidiState>(initialState);
  const listenersRef = useRef<ListenerSet | null>(null);

  // "Publish the list": an empty list keeps the error, any other clears it.
  const publish = useCallback((devices: WebMidiDevice[] = listMidiDevices()) => {
    setState((s) => ({
      ...s,
      devices,
      isInitialized: true,
      error: devices.length > 0 ? null : s.error,
    }));
  }, []);
  const publishAndClear = useCallback(() => {
    const devices = listMidiDevices();
    setState((s) => ({ ...s, devices, isInitialized: true, error: null, isConnecting: false }));
  }, []);
  const updateFromEvent = useCallback(() => {
    const devices = listMidiDevices();
    setState((s) => ({ ...s, devices, isInitialized: midiWrapper.enabled }));
  }, []);

  const attachWrapperListeners = useCallback((set: ListenerSet) => {
    const pairs: [WrapperPortEvent['type'], (e: WrapperPortEvent) => void][] = [
      ['portschanged', set.handlePortsChanged],
      ['connected', set.handleConnected],
      ['disconnected', set.handleDisconnected],
    ];
    for (const [type, handler] of pairs) {
      midiWrapper.removeListener(type, handler);
      midiWrapper.addListener(type, handler);
    }
  }, []);

  const attachRawListener = useCallback((set: ListenerSet) => {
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
  }, []);

  const listenerSet = useCallback((): ListenerSet => {
    if (listenersRef.current) return listenersRef.current;
    const portText = (event: WrapperPortEvent) =>
      `name=${event.port?.name ?? '?'} id=${event.port?.id ?? '?'} type=${event.port?.type ?? '?'}`;
    const set: ListenerSet = {
      rawAccess: null,
      isRegistered: false,
      handlePortsChanged: () => {
        info(`[useWebMidi] portschanged: ${portCounts()}`);
        updateFromEvent();
        reconcileMidiPorts('portschanged', publish);
      },
      handleConnected: (event) => {
        info(`[useWebMidi] device connected: ${portText(event)}`);
        updateFromEvent();
        reconcileMidiPorts('connected', publish);
      },
      handleDisconnected: (event) => {
        info(`[useWebMidi] device disconnected: ${portText(event)}`);
        updateFromEvent();
        reconcileMidiPorts('disconnected', publish);
      },
      handleEnabled: () => {
        attachWrapperListeners(set);
        attachRawListener(set);
        info(`[useWebMidi] WebMidi enabled, ${portCounts()}`);
        setState((s) => ({ ...s, devices: listMidiDevices(), isInitialized: true }));
      },
      handleRawStateChange: (event) => {
        const port = event.port as
          | {
              name?: string | null;
              id?: string;
              type?: string;
              state?: string;
              connection?: string;
            }
          | null
          | undefined;
        info(
          `[useWebMidi] raw MIDIAccess statechange: port=${port?.name ?? '?'} id=${port?.id ?? '?'} ` +
            `type=${port?.type ?? '?'} state=${port?.state ?? '?'} connection=${port?.connection ?? '?'}`,
        );
        updateFromEvent();
        reconcileMidiPorts('raw statechange', publish);
      },
    };
    listenersRef.current = set;
    return set;
  }, [attachRawListener, attachWrapperListeners, publish, updateFromEvent]);

  const registerListeners = useCallback(() => {
    const set = listenerSet();
    midiWrapper.removeListener('enabled', set.handleEnabled);
    midiWrapper.addListener('enabled', set.handleEnabled);
    if (midiWrapper.enabled) {
      attachWrapperListeners(set);
      attachRawListener(set);
    }
    set.isRegistered = true;
  }, [attachRawListener, attachWrapperListeners, listenerSet]);

  // Mount: log, show what an earlier instance already enabled, watch the ports.
  useEffect(() => {
    if (isMobile) return;
    info(
      `[useWebMidi] hook mounted: WebMidi.enabled=${midiWrapper.enabled} supported=${midiWrapper.supported} ${portCounts()}`,
    );
    registerListeners();
    return () => {
      const set = listenersRef.current;
      if (!set?.isRegistered) return;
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
    };
  }, [registerListeners]);

  // The poll that catches what events missed, restarted when the state's health changes.
  const { isInitialized, error } = state;
  useEffect(() => {
    if (isMobile) return;
    // Heal at once (on the next turn) when the wrapper is up but this state lags or holds an error.
    const heal = setTimeout(() => {
      if (midiWrapper.enabled && (!isInitialized || error)) publishAndClear();
    }, 0);
    const timer = setInterval(() => {
      if (!midiWrapper.enabled) return;
      if (reconcileMidiPorts('periodic poll', publish)) return;
      const devices = listMidiDevices();
      setState((s) =>
        devicesDiffer(devices, s.devices) || !s.isInitialized || s.error
          ? { ...s, devices, isInitialized: true, error: devices.length > 0 ? null : s.error }
          : s,
      );
    }, MIDI_POLL_INTERVAL_MS);
    return () => {
      clearTimeout(heal);
      clearInterval(timer);
    };
  }, [isInitialized, error, publish, publishAndClear]);

  const initialize = useCallback(async (): Promise<boolean> => {
    if (isMobile) return false;
    info(
      `[useWebMidi] initialize step: pre-check, WebMidi.enabled=${midiWrapper.enabled} supported=${midiWrapper.supported}`,
    );
    setState((s) => ({ ...s, isConnecting: true, error: null }));
    if (midiWrapper.enabled) {
      publishAndClear();
      info(
        `[useWebMidi] initialize step: already-enabled short-circuit, success=Y ${portCounts()}`,
      );
      return true;
    }
    let enableError: Error | null = null;
    try {
      info('[useWebMidi] initialize step: WebMidi.enable() try, success=pending');
      await midiWrapper.enable({ sysex: true });
      info('[useWebMidi] initialize step: WebMidi.enable() try, success=Y');
    } catch (thrown) {
      enableError = thrown instanceof Error ? thrown : new Error(String(thrown));
      sessionLog(
        'warn',
        `[useWebMidi] initialize step: WebMidi.enable() try, success=N message=${enableError.message}`,
      );
      console.error('[useWebMidi] WebMidi.enable() threw error:', enableError.message);
    }
    try {
      await sleep(100);
      info(
        `[useWebMidi] initialize step: post-enable check, WebMidi.enabled=${midiWrapper.enabled} ${portCounts()}`,
      );
      if (midiWrapper.enabled) {
        publishAndClear();
        info(`[useWebMidi] initialize: enabled=true ${portCounts()}`);
        return true;
      }
      if (enableError) {
        info(
          '[useWebMidi] initialize step: native API fallback, calling navigator.requestMIDIAccess()',
        );
        try {
          const request = pageRequestMidiAccess();
          if (!request) throw new Error('The Web MIDI API is not available in this page.');
          const access = await request();
          info(`[useWebMidi] initialize step: native API fallback, success=Y ${countRaw(access)}`);
          if ([...access.inputs.values()].length + [...access.outputs.values()].length > 0) {
            await sleep(200);
            try {
              await midiWrapper.enable({ sysex: true });
            } catch {
              // The check below decides; the original failure is reported otherwise.
            }
            if (midiWrapper.enabled) {
              publishAndClear();
              info(
                `[useWebMidi] initialize step: final result, success=Y ${portCounts()} (native fallback)`,
              );
              return true;
            }
          }
        } catch (fallbackError) {
          sessionLog(
            'warn',
            `[useWebMidi] initialize step: native API fallback, success=N message=${messageOf(fallbackError)}`,
          );
        }
        sessionLog(
          'error',
          '[useWebMidi] initialize step: final result, success=N rethrowing original enable error',
        );
        throw enableError;
      }
      sessionLog(
        'error',
        '[useWebMidi] initialize step: final result, success=N WebMidi reports not-enabled with no error',
      );
      throw new Error('WebMidi failed to enable');
    } catch (failure) {
      const message = errorText(failure, 'Unknown error');
      if (midiWrapper.enabled && listMidiDevices().length > 0) {
        publishAndClear();
        info(`[useWebMidi] initialize: enabled=true ${portCounts()} (recovered after error)`);
        return true;
      }
      setState((s) => ({ ...s, isConnecting: false, error: message }));
      sessionLog(
        'error',
        `[useWebMidi] initialize: enabled=false ${portCounts()} errorMessage=${message}`,
      );
      return false;
    }
  }, [publishAndClear]);

  const refreshDevices = useCallback(
    async (forceReenumeration = false): Promise<void> => {
      if (isMobile) return;
      const before = midiWrapper.inputs.length + midiWrapper.outputs.length;
      info(
        `[useWebMidi] refreshDevices invoked: forceReenumeration=${yesNo(forceReenumeration)} WebMidi.enabled=${midiWrapper.enabled} ${portCounts()}`,
      );
      if (!midiWrapper.enabled) {
        info(
          `[useWebMidi] refreshDevices: WebMidi not enabled, nothing to refresh (before=${before})`,
        );
        return;
      }
      const light = listMidiDevices();
      const fallthrough = forceReenumeration || light.length === 0;
      info(
        `[useWebMidi] refreshDevices: lightweight returned ${light.length} devices, fallthrough=${yesNo(fallthrough)}`,
      );
      publish(light);
      if (!fallthrough) return;
      sessionLog('warn', '[useWebMidi] refreshDevices: starting heavy re-enum (disable+enable)');
      try {
        await midiWrapper.disable();
        info('[useWebMidi] refreshDevices: disable returned, re-enable starting');
        try {
          const request = pageRequestMidiAccess();
          if (!request) throw new Error('The Web MIDI API is not available in this page.');
          const fresh = await request({ sysex: true });
          info(
            `[useWebMidi] refreshDevices: fresh navigator.requestMIDIAccess returned, ${countRaw(fresh)}`,
          );
        } catch (error) {
          sessionLog(
            'warn',
            `[useWebMidi] refreshDevices: fresh navigator.requestMIDIAccess failed: ${messageOf(error)} (continuing to WebMidi.enable())`,
          );
        }
        await sleep(50);
        await midiWrapper.enable({ sysex: true });
        info(`[useWebMidi] refreshDevices: re-enable returned, success=Y ${portCounts()}`);
        registerListeners();
        info('[useWebMidi] refreshDevices: listeners re-registered');
      } catch (error) {
        sessionLog(
          'error',
          `[useWebMidi] refreshDevices: re-enable returned, success=N message=${messageOf(error)}`,
        );
        try {
          registerListeners();
        } catch {
          // Best effort: the poll still watches the ports.
        }
        info('[useWebMidi] refreshDevices: listeners re-registered after error (best-effort)');
      }
      if (midiWrapper.enabled) {
        const after = midiWrapper.inputs.length + midiWrapper.outputs.length;
        const devices = listMidiDevices();
        info(
          `[useWebMidi] refresh (post-reenum): before=${before} after=${after} visible=${devices.length}`,
        );
        publish(devices);
      }
    },
    [publish, registerListeners],
  );

  const onMidiEvent = useCallback(
    (handler: (event: MidiNoteEvent) => void, channel?: number): (() => void) => {
      const only = channel !== undefined && channel >= 1 && channel <= 16 ? channel : undefined;
      const listener = (event: WrapperNoteEvent) =>
        handler({
          type: event.type,
          note: event.note,
          velocity: event.velocity ?? 0,
          channel: channel ?? event.channel,
          timestamp: event.timestamp,
        });
      for (const input of midiWrapper.inputs) input.addNoteListener(listener, only);
      return () => {
        for (const input of midiWrapper.inputs) input.removeNoteListener(listener);
      };
    },
    [],
  );

  const offMidiEvent = useCallback(() => {
    console.warn('[useWebMidi] offMidiEvent: Use cleanup function from onMidiEvent instead.');
  }, []);

  const openOutput = useCallback(async (outputId: string) => {
    const output = midiWrapper.outputs.find((o) => o.id === outputId);
    if (!output) return false;
    try {
      await output.open();
      return true;
    } catch (error) {
      sessionLog('warn', `[useWebMidi] openOutput failed: ${messageOf(error)}`);
      return false;
    }
  }, []);
  const sendNoteOn = useCallback(
    (note: number, velocity = 127, channel = 1, outputId?: string) =>
      sendToOutputs('sendNoteOn', outputId, `note=${note}`, (output) => {
        logSend('noteOn', note, velocity, channel, output);
        output.channels[channel].sendNoteOn(note, velocity);
      }),
    [],
  );
  const sendNoteOff = useCallback(
    (note: number, velocity = 0, channel = 1, outputId?: string) =>
      sendToOutputs('sendNoteOff', outputId, `note=${note}`, (output) => {
        logSend('noteOff', note, velocity, channel, output);
        output.channels[channel].sendNoteOff(note, velocity);
      }),
    [],
  );
  const sendControlChange = useCallback(
    (controller: number, value: number, channel = 1, outputId?: string) =>
      sendToOutputs('sendControlChange', outputId, `controller=${controller}`, (output) =>
        output.channels[channel].sendControlChange(controller, value),
      ),
    [],
  );

  return useMemo(
    () => ({
      state,
      initialize,
      refreshDevices,
      onMidiEvent,
      offMidiEvent,
      openOutput,
      sendNoteOn,
      sendNoteOff,
      sendControlChange,
    }),
    [
      state,
      initialize,
      refreshDevices,
      onMidiEvent,
      offMidiEvent,
      openOutput,
      sendNoteOn,
      sendNoteOff,
      sendControlChange,
    ],
  );
}

function logSend(
  kind: 'noteOn' | 'noteOff',
  note: number,
  velocity: number,
  channel: number,
  output: MidiWrapperOutput,
): void {
  if (!isSessionLogVerbose()) return;
  info(
    `[useWebMidi] ${kind} note=${note} velocity=${velocity} channel=${channel} outputId=${output.id}->${output.name}`,
  );
}

/** Sends to one output (by id) or to all; true when at least one send went through. */
function sendToOutputs(
  operation: 'sendNoteOn' | 'sendNoteOff' | 'sendControlChange',
  outputId: string | undefined,
  what: string,
  send: (output: MidiWrapperOutput) => void,
): boolean {
  let targets = midiWrapper.outputs;
  if (outputId !== undefined) {
    targets = targets.filter((output) => output.id === outputId);
    if (targets.length === 0) {
      const tail = operation === 'sendControlChange' ? '' : ' (device may have disconnected)';
      sessionLog(
        'warn',
        `[useWebMidi] ${operation}: target output not found id=${outputId} ${what}${tail}`,
      );
      return false;
    }
  }
  let sent = false;
  for (const output of targets) {
    try {
      send(output);
      sent = true;
    } catch (error) {
      if (operation !== 'sendControlChange')
        sessionLog('error', `[useWebMidi] ${operation} failed: ${messageOf(error)}`);
    }
  }
  return sent;
}
