// A pad sample's decoded buffer for a view: at once when cached, else from the stored copy.
import { useEffect, useState } from 'react';
import { padSampleCache } from './padSamples';
import { errorText } from '../../core';

export interface WaveformCacheState {
  audioBuffer: AudioBuffer | null;
  isLoading: boolean;
  error: string | null;
}

const IDLE: WaveformCacheState = { audioBuffer: null, isLoading: false, error: null };
const LOADING: WaveformCacheState = { audioBuffer: null, isLoading: true, error: null };

export function useWaveformCache(soundId: number | null, enabled = true): WaveformCacheState {
  // A clear or an eviction elsewhere must reach the view.
  const [version, setVersion] = useState(0);
  useEffect(() => padSampleCache.subscribe(() => setVersion((v) => v + 1)), []);
  const [result, setResult] = useState<{
    soundId: number;
    version: number;
    state: WaveformCacheState;
  } | null>(null);

  useEffect(() => {
    if (soundId === null || !enabled || padSampleCache.getCachedPadBuffer(soundId)) return;
    let current = true;
    const settle = (state: WaveformCacheState) => {
      if (current) setResult({ soundId, version, state });
    };
    padSampleCache.loadPadSampleFromCache(soundId).then(
      (buffer) =>
        settle(
          buffer
            ? { audioBuffer: buffer, isLoading: false, error: null }
            : { audioBuffer: null, isLoading: false, error: 'Sample not loaded' },
        ),
      (error: unknown) =>
        settle({
          audioBuffer: null,
          isLoading: false,
          error: errorText(error, 'Failed to load audio'),
        }),
    );
    return () => {
      current = false;
    };
  }, [soundId, enabled, version]);

  if (soundId === null || !enabled) return IDLE;
  const hit = padSampleCache.getCachedPadBuffer(soundId);
  if (hit) return { audioBuffer: hit, isLoading: false, error: null };
  if (result && result.soundId === soundId && result.version === version) return result.state;
  return LOADING;
}
