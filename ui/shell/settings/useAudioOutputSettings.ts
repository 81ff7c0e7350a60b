import { useCallback, useEffect, useMemo, useState } from 'react';
import { audioContextManager } from '../app/integrations';
import { isWindows } from '../../core/settings/platform';
import { notify } from './notify';

const AUDIO_OUTPUT_KEY = 'tamblewick-audio-output';
const WINDOWS_PSEUDO = new Set(['default', 'communications']);

export function outputOptions(devices: MediaDeviceInfo[], windows: boolean) {
  return [
    { value: '', label: 'System Default' },
    ...devices
      .filter((d) => d.deviceId && !(windows && WINDOWS_PSEUDO.has(d.deviceId)))
      .map((d) => ({ value: d.deviceId, label: d.label || `Device ${d.deviceId.slice(0, 8)}...` })),
  ];
}

export function useAudioOutputSettings() {
  const [audioOutputDevices, setDevices] = useState<MediaDeviceInfo[]>([]);
  const [selectedAudioOutput, setSelected] = useState('');
  const [audioOutputSupported, setSupported] = useState(true);
  const [loadingAudioDevices, setLoading] = useState(false);

  const loadAudioOutputDevices = useCallback(async () => {
    if (!audioContextManager.isOutputDeviceSelectionSupported()) {
      setSupported(false);
      return;
    }
    setLoading(true);
    try {
      try {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        stream.getTracks().forEach((t) => t.stop());
      } catch {
        // Without permission the labels stay empty; the list still works.
      }
      const all = await navigator.mediaDevices.enumerateDevices();
      setDevices(all.filter((d) => d.kind === 'audiooutput'));
      setSelected(audioContextManager.getOutputDeviceId() ?? '');
    } catch (error) {
      console.error('[Settings] Failed to load audio output devices:', error);
    } finally {
      setLoading(false);
    }
  }, []);

  const audioOutputSelectData = useMemo(
    () => outputOptions(audioOutputDevices, isWindows),
    [audioOutputDevices],
  );

  const handleAudioOutputChange = useCallback(
    async (id: string | null) => {
      const next = id ?? '';
      try {
        if (await audioContextManager.setOutputDevice(next)) {
          setSelected(next);
          localStorage.setItem(AUDIO_OUTPUT_KEY, next);
          const label =
            audioOutputSelectData.find((o) => o.value === next)?.label ?? 'System Default';
          notify('green', 'Audio Output Changed', `Now using: ${label}`);
        } else {
          notify('red', 'Failed to Change Audio Output', 'Could not switch audio output device');
        }
      } catch (error) {
        console.error('[Settings] Failed to change audio output:', error);
        notify('red', 'Error', 'Failed to change audio output device');
      }
    },
    [audioOutputSelectData],
  );

  useEffect(() => {
    void Promise.resolve()
      .then(loadAudioOutputDevices)
      .then(async () => {
        const stored = localStorage.getItem(AUDIO_OUTPUT_KEY);
        if (stored && audioContextManager.isOutputDeviceSelectionSupported()) {
          if (await audioContextManager.setOutputDevice(stored)) setSelected(stored);
        }
      });
  }, [loadAudioOutputDevices]);

  return {
    audioOutputDevices,
    selectedAudioOutput,
    audioOutputSupported,
    loadingAudioDevices,
    audioOutputSelectData,
    loadAudioOutputDevices,
    handleAudioOutputChange,
  };
}
