// A small waveform of a buffer's first channel in the current theme's colours; also drawn by
// the project viewer's pattern blocks.
import { Box, Text, useComputedColorScheme } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { useTheme } from '../../core';
import { drawWaveformThumbnail } from './waveformPicture';

export interface WaveformThumbnailProps {
  audioBuffer: AudioBuffer | null | undefined;
  /** Without a width the thumbnail fills its container's width. */
  width?: number;
  height?: number;
}

const UNMEASURED_WIDTH = 200;

export function WaveformThumbnail({ audioBuffer, width, height = 60 }: WaveformThumbnailProps) {
  const scheme = useComputedColorScheme('light');
  const { activeTheme } = useTheme();
  const themeId = activeTheme.metadata.id;
  const canvas = useRef<HTMLCanvasElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [measured, setMeasured] = useState(UNMEASURED_WIDTH);
  const shownWidth = width ?? measured;

  useEffect(() => {
    if (width !== undefined || !box.current || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const w = Math.round(entry.contentRect.width);
      if (w > 0) setMeasured(w);
    });
    observer.observe(box.current);
    return () => observer.disconnect();
  }, [width, audioBuffer]);

  useEffect(() => {
    const element = canvas.current;
    if (!element || !audioBuffer || shownWidth <= 0 || height <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.round(shownWidth * ratio);
    element.height = Math.round(height * ratio);
    const context = element.getContext('2d');
    if (!context) return;
    drawWaveformThumbnail(
      context,
      audioBuffer,
      { width: shownWidth, height, ratio },
      scheme,
      themeId,
    );
  }, [audioBuffer, shownWidth, height, scheme, themeId]);

  if (!audioBuffer) {
    return (
      <Box
        role="img"
        aria-label="No audio waveform available"
        w={width ?? '100%'}
        h={height}
        bg="var(--tm-waveform-bg-dim)"
        style={{ borderRadius: 4, display: 'flex', alignItems: 'center', justifyContent: 'center' }}
      >
        <Text fz={12} c={scheme === 'dark' ? '#666' : '#999'} aria-hidden>
          No audio
        </Text>
      </Box>
    );
  }
  return (
    <div ref={box} style={{ width: width ?? '100%', height }}>
      <canvas
        ref={canvas}
        role="img"
        aria-label={`Audio waveform visualization, ${audioBuffer.duration.toFixed(2)} seconds duration`}
        style={{
          display: 'block',
          width: '100%',
          height: '100%',
          borderRadius: 4,
          border: '1px solid var(--mantine-color-default-border)',
        }}
      />
    </div>
  );
}
