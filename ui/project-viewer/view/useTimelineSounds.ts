// The pad-sample cache as the timeline reads it, made anew (with a new key) when the cache
// changes or the theme does, so thumbnails and composites redraw in the theme's colours.
import { useComputedColorScheme } from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';
import { useTheme } from '../../core';
import { padSampleCache, renderPadThumbnails } from '../../waveform';
import { cachedSounds, type ViewerSounds } from './soundSources';

export function useTimelineSounds(): { sounds: ViewerSounds; waveformKey: number } {
  const [waveformKey, setWaveformKey] = useState(0);
  const scheme = useComputedColorScheme('light');
  const { activeTheme } = useTheme();
  useEffect(() => padSampleCache.subscribe(() => setWaveformKey((k) => k + 1)), []);
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      renderPadThumbnails(scheme, activeTheme.metadata.id);
      setWaveformKey((k) => k + 1);
    });
    return () => cancelAnimationFrame(frame);
  }, [scheme, activeTheme.metadata.id]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the key stands for the cache's contents
  const sounds = useMemo(() => cachedSounds(), [waveformKey]);
  return { sounds, waveformKey };
}
