// A stem's waveform thumbnail, drawn from precomputed peak columns; pressing it auditions
// the stem.
import { Loader, Text, UnstyledButton } from '@mantine/core';
import { useEffect, useRef } from 'react';
import { useElementWidth } from '../waveform';
import type { PeakColumn } from './wav';

const HEIGHT = 40;

function themeColour(el: Element, name: string, fallback: string): string {
  return getComputedStyle(el).getPropertyValue(name).trim() || fallback;
}

export interface StemThumbnailProps {
  label: string;
  peaks: PeakColumn[] | undefined;
  failed: boolean;
  disabled: boolean;
  auditioning: boolean;
  progress: number;
  onPress(): void;
}

export function StemThumbnail(props: StemThumbnailProps) {
  const [boxRef, width] = useElementWidth<HTMLDivElement>(undefined, 320);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const { peaks, auditioning, progress } = props;
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !peaks) return;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.floor(width * ratio));
    canvas.height = HEIGHT * ratio;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.scale(ratio, ratio);
    const dark = document.documentElement.getAttribute('data-mantine-color-scheme') === 'dark';
    ctx.fillStyle = themeColour(canvas, '--tm-waveform-bg', dark ? '#151C24' : '#ffffff');
    ctx.fillRect(0, 0, width, HEIGHT);
    ctx.fillStyle = dark
      ? themeColour(canvas, '--tm-primary', '#0e7490')
      : themeColour(canvas, '--tm-primary-dark', '#155E75');
    const mid = HEIGHT / 2;
    const scale = HEIGHT / 2 - 4;
    for (let x = 0; x < width; x++) {
      const col = peaks[Math.min(peaks.length - 1, Math.floor((x / width) * peaks.length))];
      if (!col) continue;
      const top = mid - col.max * scale;
      ctx.fillRect(x, top, 1, Math.max(1, (col.max - col.min) * scale));
    }
    ctx.fillStyle = dark ? 'rgba(255,255,255,0.1)' : 'rgba(0,0,0,0.1)';
    ctx.fillRect(0, mid, width, 1);
    if (auditioning) {
      ctx.fillStyle = themeColour(canvas, '--tm-playhead', '#22C55E');
      ctx.fillRect(progress * width, 0, 2, HEIGHT);
    }
  }, [peaks, width, auditioning, progress]);
  const disabled = props.disabled || props.failed || !peaks;
  return (
    <div ref={boxRef} style={{ width: '100%' }}>
      <UnstyledButton
        aria-label={`${auditioning ? 'Pause' : 'Play'} ${props.label}`}
        aria-pressed={auditioning}
        disabled={disabled}
        onClick={props.onPress}
        style={{
          display: 'block',
          width: '100%',
          height: HEIGHT,
          opacity: props.failed || props.disabled ? 0.5 : 1,
        }}
      >
        {props.failed ? (
          <Text size="xs">Preview unavailable</Text>
        ) : peaks ? (
          <canvas ref={canvasRef} style={{ width: '100%', height: HEIGHT, display: 'block' }} />
        ) : (
          <Loader size="xs" aria-label={`Loading ${props.label} waveform`} />
        )}
      </UnstyledButton>
    </div>
  );
}
