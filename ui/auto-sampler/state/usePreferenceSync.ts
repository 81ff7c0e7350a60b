// Keeps the device and processing settings in the user's preferences: applied once at start,
// written back whenever the configuration changes them.
import { useEffect, useRef, useState, type Dispatch } from 'react';
import {
  useLatest,
  getAutoSamplerDevicePreferences,
  getAutoSamplerProcessingPreferences,
  setAutoSamplerDevicePreferences,
  setAutoSamplerProcessingPreferences,
  type AutoSamplerDevicePreferences,
  type AutoSamplerProcessingPreferences,
} from '../../core';
import type { AutoSamplerAction, AutoSamplerConfig } from './types';

// The store's own defaults of the processing group; they differ from the configuration's
// (target level 0 dBFS and +3 dB gain there), so an untouched store keeps those.
const STORED_PROCESSING_DEFAULTS: AutoSamplerProcessingPreferences = {
  normalizeEnabled: true,
  normalizeLevel: -6,
  trimSilenceEnabled: true,
  trimSilenceThreshold: -60,
  outputSampleRate: 22050,
  outputChannels: 1,
  inputGain: 1,
};

const deviceValues = (c: AutoSamplerConfig): AutoSamplerDevicePreferences => ({
  audioInputDeviceId: c.audioInputDeviceId,
  midiOutputDeviceId: c.midiOutputDeviceId,
  midiChannel: c.midiChannel,
  velocity: c.velocity,
});

const processingValues = (c: AutoSamplerConfig): AutoSamplerProcessingPreferences => ({
  normalizeEnabled: c.normalizeEnabled,
  normalizeLevel: c.normalizeLevel,
  trimSilenceEnabled: c.trimSilenceEnabled,
  trimSilenceThreshold: c.trimSilenceThreshold,
  outputSampleRate: c.outputSampleRate,
  outputChannels: c.outputChannels,
  inputGain: c.inputGain,
});

const sameValues = <T extends object>(a: T, b: T) =>
  (Object.keys(a) as (keyof T)[]).every((k) => Object.is(a[k], b[k]));

/**
 * The stored values of the fields that still hold their starting value. The reads finish
 * whenever the store answers (the desktop host's store goes through the bridge), so a user who
 * has already picked a device or moved a setting, or a recovered session, keeps that value.
 */
export function storedValuesStillWanted<T extends object>(
  stored: T,
  start: T,
  now: T,
): Partial<T> | null {
  const wanted: Partial<T> = {};
  let any = false;
  for (const key of Object.keys(stored) as (keyof T)[]) {
    if (!Object.is(now[key], start[key])) continue;
    wanted[key] = stored[key];
    any = true;
  }
  return any ? wanted : null;
}

export function useAutoSamplerPreferenceSync(
  config: AutoSamplerConfig,
  dispatch: Dispatch<AutoSamplerAction>,
): void {
  const loaded = useRef(false);
  const lastDevices = useRef(deviceValues(config));
  const lastProcessing = useRef(processingValues(config));
  // What the configuration held before the reads, to tell which fields were set meanwhile.
  const [start] = useState(() => ({
    devices: deviceValues(config),
    processing: processingValues(config),
  }));
  const current = useLatest(config);

  useEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    getAutoSamplerDevicePreferences()
      .then((stored) => {
        if (
          stored.audioInputDeviceId ||
          stored.midiOutputDeviceId ||
          stored.midiChannel !== 1 ||
          stored.velocity !== 100
        ) {
          const wanted = storedValuesStillWanted(
            stored,
            start.devices,
            deviceValues(current.current),
          );
          if (wanted) dispatch({ type: 'SET_CONFIG', payload: wanted });
        }
      })
      .catch(() => undefined);
    getAutoSamplerProcessingPreferences()
      .then((stored) => {
        if (sameValues(stored, STORED_PROCESSING_DEFAULTS)) return;
        const wanted = storedValuesStillWanted(
          stored,
          start.processing,
          processingValues(current.current),
        );
        if (wanted) dispatch({ type: 'SET_CONFIG', payload: wanted });
      })
      .catch(() => undefined);
  }, [dispatch, current, start]);

  const devices = deviceValues(config);
  const processing = processingValues(config);
  useEffect(() => {
    if (!loaded.current || sameValues(devices, lastDevices.current)) return;
    lastDevices.current = devices;
    setAutoSamplerDevicePreferences(devices).catch(() => undefined);
    // The four values are the dependencies; the record is rebuilt on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, Object.values(devices));
  useEffect(() => {
    if (!loaded.current || sameValues(processing, lastProcessing.current)) return;
    lastProcessing.current = processing;
    setAutoSamplerProcessingPreferences(processing).catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, Object.values(processing));
}
