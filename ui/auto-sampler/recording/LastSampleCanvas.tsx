// The last processed note drawn as bars around the centre, redrawn for a new note or scheme.
import { useComputedColorScheme } from '@mantine/core';
import { useEffect, useRef } from 'react';

const HEIGHT = 80;

function token(name: string, fallback: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

export function LastSampleCanvas({ buffer }: { buffer: AudioBuffer }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const dark = useComputedColorScheme('light') === 'dark';
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const width = element.parentElement?.clientWidth || 400;
    const ratio = window.devicePixelRatio || 1;
    element.width = width * ratio;
    element.height = HEIGHT * ratio;
    element.style.width = `${width}px`;
    element.style.height = `${HEIGHT}px`;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.fillStyle = token('--tm-waveform-bg', dark ? '#151C24' : '#ffffff');
    context.fillRect(0, 0, width, HEIGHT);
    context.fillStyle = dark
      ? token('--tm-primary', '#0e7490')
      : token('--tm-primary-dark', '#155E75');
    const data = buffer.getChannelData(0);
    const block = Math.floor(data.length / width);
    const middle = HEIGHT / 2;
    const amplitude = middle - 2;
    if (block > 0)
      for (let x = 0; x < width; x++) {
        let min = 0;
        let max = 0;
        for (let i = x * block; i < (x + 1) * block; i++) {
          if (data[i] > max) max = data[i];
          if (data[i] < min) min = data[i];
        }
        const top = middle - max * amplitude;
        context.fillRect(x, top, 1, Math.max(1, (max - min) * amplitude));
      }
    context.fillStyle = dark ? 'rgba(255, 255, 255, 0.1)' : 'rgba(0, 0, 0, 0.1)';
    context.fillRect(0, middle, width, 1);
  }, [buffer, dark]);
  return (
    <canvas
      ref={canvas}
      role="img"
      aria-label="Waveform visualization of the last recorded sample"
      style={{ display: 'block', borderRadius: 4 }}
    />
  );
}
