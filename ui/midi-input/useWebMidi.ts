// The UI's own MIDI ports, apart from the samplers' device connection: opens the page's
// Web MIDI access, keeps the list of inputs and outputs current (wrapper events, the access's
// own events and a two-second poll that repairs drifted lists), sends notes and delivers
// incoming ones. Each call is an instance with its own state and poll over one shared wrapper.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isMobile, sessionLog, errorText } from '../core';
import { enableWebMidi, reenumerateMidi } from './midiEnable';
import { devicesDiffer, listMidiDevices, portCounts, reconcileMidiPorts } from './midiDevices';
import {
  createListenerSet,
  detachListeners,
  registerListeners,
  type ListenerSet,
} from './midiListeners';
import {
  listenToNotes,
  openMidiOutput,
  sendControlChange,
  sendNoteOff,
  sendNoteOn,
} from './midiSend';
import { midiWrapper } from './midiWrapper';
import type { WebMidiApi, WebMidiDevice, WebMidiState } from './types';

export const MIDI_POLL_INTERVAL_MS = 2000;

const yesNo = (on: boolean) => (on ? 'Y' : 'N');
const info = (message: string) => sessionLog('info', message);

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

  const register = useCallback(() => {
    listenersRef.current ??= createListenerSet(
      (reason) => {
        const devices = listMidiDevices();
        setState((s) => ({ ...s, devices, isInitialized: midiWrapper.enabled }));
        reconcileMidiPorts(reason, publish);
      },
      () => setState((s) => ({ ...s, devices: listMidiDevices(), isInitialized: true })),
    );
    registerListeners(listenersRef.current);
  }, [publish]);

  // Mount: log, show what an earlier instance already enabled, watch the ports.
  useEffect(() => {
    if (isMobile) return;
    info(
      `[useWebMidi] hook mounted: WebMidi.enabled=${midiWrapper.enabled} supported=${midiWrapper.supported} ${portCounts()}`,
    );
    register();
    return () => {
      if (listenersRef.current) detachListeners(listenersRef.current);
    };
  }, [register]);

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
    try {
      await enableWebMidi();
      publishAndClear();
      return true;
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
      await reenumerateMidi(register);
      if (midiWrapper.enabled) {
        const after = midiWrapper.inputs.length + midiWrapper.outputs.length;
        const devices = listMidiDevices();
        info(
          `[useWebMidi] refresh (post-reenum): before=${before} after=${after} visible=${devices.length}`,
        );
        publish(devices);
      }
    },
    [publish, register],
  );

  const offMidiEvent = useCallback(() => {
    console.warn('[useWebMidi] offMidiEvent: Use cleanup function from onMidiEvent instead.');
  }, []);

  return useMemo(
    () => ({
      state,
      initialize,
      refreshDevices,
      onMidiEvent: listenToNotes,
      offMidiEvent,
      openOutput: openMidiOutput,
      sendNoteOn,
      sendNoteOff,
      sendControlChange,
    }),
    [state, initialize, refreshDevices, offMidiEvent],
  );
}
