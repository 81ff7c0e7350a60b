// The audio inputs the panel offers: a full enumeration (with one permission request so the
// labels show, and a 10 s limit) on mount and on demand, and a quiet snapshot refresh on
// device changes and every 4 s that never asks for permission.
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorName, sessionLog, errorText } from '../../core';
import {
  describeMediaError,
  isLoopbackDeviceName,
  mediaErrorNotice,
  type MediaErrorInfo,
} from '../inputs/mediaErrors';
import { stopTracks } from '../inputs/audioStream';
import { notify } from './notify';

export const ENUMERATION_TIMEOUT_MS = 10_000;
/**
 * The notice of a failed enumeration. It stays while the failure holds (the panel shows the
 * same advice in place) and goes once inputs are found; a later failure replaces it.
 */
export const INPUT_ERROR_NOTICE = 'auto-sampler-audio-inputs';
export const SNAPSHOT_INTERVAL_MS = 4_000;

const audioInputsOf = (devices: MediaDeviceInfo[]) =>
  devices.filter((d) => d.kind === 'audioinput');

function inputsDiffer(a: readonly MediaDeviceInfo[], b: readonly MediaDeviceInfo[]): boolean {
  if (a.length !== b.length) return true;
  return a.some(
    (d, i) =>
      d.deviceId !== b[i].deviceId ||
      d.groupId !== b[i].groupId ||
      d.kind !== b[i].kind ||
      d.label !== b[i].label,
  );
}

async function enumerateWithPermission(): Promise<MediaDeviceInfo[]> {
  if (!navigator.mediaDevices?.enumerateDevices)
    throw new Error('Your browser does not support audio input access');
  let inputs = audioInputsOf(await navigator.mediaDevices.enumerateDevices());
  if (!inputs.some((d) => d.label !== '')) {
    // Labels stay hidden until the page may use the microphone: ask once, release at once.
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stopTracks(stream);
    inputs = audioInputsOf(await navigator.mediaDevices.enumerateDevices());
  }
  if (inputs.length === 0) throw new Error('No audio input devices found');
  return inputs;
}

export interface AudioInputsState {
  inputs: MediaDeviceInfo[];
  loading: boolean;
  enumerationError: MediaErrorInfo | null;
  hasLoopback: boolean;
  enumerate(): Promise<void>;
}

export function useAudioInputs(): AudioInputsState {
  const [inputs, setInputs] = useState<MediaDeviceInfo[]>([]);
  const [loading, setLoading] = useState(true);
  const [enumerationError, setEnumerationError] = useState<MediaErrorInfo | null>(null);
  const [hasLoopback, setHasLoopback] = useState(false);
  const mounted = useRef(true);
  const inputsRef = useRef<MediaDeviceInfo[]>([]);
  const snapshotInFlight = useRef(false);

  const store = useCallback((next: MediaDeviceInfo[]) => {
    inputsRef.current = next;
    setInputs(next);
    setHasLoopback(next.some((d) => isLoopbackDeviceName(d.label)));
  }, []);

  const enumerate = useCallback(async () => {
    setLoading(true);
    setEnumerationError(null);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(
        () =>
          reject(
            new Error(
              'Audio device enumeration timed out after 10 seconds. Please check your audio settings and try again.',
            ),
          ),
        ENUMERATION_TIMEOUT_MS,
      );
    });
    try {
      const found = await Promise.race([enumerateWithPermission(), timeout]);
      clearTimeout(timer);
      if (!mounted.current) return;
      store(found);
      setLoading(false);
      notifications.hide(INPUT_ERROR_NOTICE);
    } catch (error) {
      clearTimeout(timer);
      if (!mounted.current) return;
      const info = describeMediaError(error);
      const message = errorText(error);
      sessionLog(
        'error',
        `[AutoSampler] Audio device enumeration failed: name=${errorName(error) || 'UnknownError'} message=${message}`,
      );
      setEnumerationError(info);
      setLoading(false);
      notifications.hide(INPUT_ERROR_NOTICE);
      // the tool's own state: said on its page, not on every page the user goes on to
      notify('red', info.title, mediaErrorNotice(info), false, INPUT_ERROR_NOTICE, 'page');
    }
  }, [store]);

  const snapshot = useCallback(async () => {
    if (snapshotInFlight.current || !navigator.mediaDevices?.enumerateDevices) return;
    snapshotInFlight.current = true;
    try {
      const next = audioInputsOf(await navigator.mediaDevices.enumerateDevices());
      if (mounted.current && inputsDiffer(next, inputsRef.current)) store(next);
    } catch (error) {
      sessionLog('warn', `[AutoSampler] Audio device snapshot refresh failed: ${String(error)}`);
    } finally {
      snapshotInFlight.current = false;
    }
  }, [store]);

  useEffect(() => {
    mounted.current = true;
    const first = setTimeout(() => void enumerate(), 0);
    const media = navigator.mediaDevices;
    const onChange = () => {
      sessionLog('info', '[AutoSampler] Audio device change detected');
      void snapshot();
    };
    media?.addEventListener?.('devicechange', onChange);
    const timer = setInterval(() => void snapshot(), SNAPSHOT_INTERVAL_MS);
    return () => {
      mounted.current = false;
      clearTimeout(first);
      clearInterval(timer);
      media?.removeEventListener?.('devicechange', onChange);
    };
  }, [enumerate, snapshot]);

  return { inputs, loading, enumerationError, hasLoopback, enumerate };
}
