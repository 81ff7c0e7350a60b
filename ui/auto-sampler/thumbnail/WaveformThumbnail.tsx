// A small waveform picture of a buffer, drawn in the current theme's waveform colours.
import { Text, useComputedColorScheme } from '@mantine/core';
import { useMemo } from 'react';
import { useTheme } from '../../core';
import { waveformPicture } from './waveformPicture';

export interface WaveformThumbnailProps {
  audioBuffer: AudioBuffer | null | undefined;
  width: number;
  height?: number;
}

export function WaveformThumbnail({ audioBuffer, width, height = 60 }: WaveformThumbnailProps) {
  const scheme = useComputedColorScheme('light');
  const { activeTheme } = useTheme();
  const picture = useMemo(
    () =>
      audioBuffer
        ? waveformPicture(audioBuffer, width, height, scheme, activeTheme.metadata.id)
        : null,
    [audioBuffer, width, height, scheme, activeTheme.metadata.id],
  );
  if (!audioBuffer || !picture) {
    return (
      <Text
        size="xs"
        c="dimmed"
        role="img"
        aria-label="No audio waveform available"
        style={{ width, height }}
      >
        No audio
      </Text>
    );
  }
  return (
    <img
      src={picture}
      width={width}
      height={height}
      alt=""
      draggable={false}
      style={{ display: 'block' }}
    />
  );
}
