// Drawing of the marker editor's canvas: bars, the selection's markers in the primary
// colours, and its playhead layer.
import type { MarkerFrames } from './markerRules';

export interface EditorColours {
  background: string;
  wave: string;
  marker: string;
  loop: string;
  playhead: string;
}

export interface EditorScene {
  width: number;
  height: number;
  frames: number;
  zoomLevel: number;
  zoomStart: number;
  peaks: { min: Float32Array; max: Float32Array };
  markers: MarkerFrames;
  colours: EditorColours;
}

export const frameToX = (
  frame: number,
  s: Pick<EditorScene, 'frames' | 'zoomLevel' | 'zoomStart' | 'width'>,
) => (s.frames > 0 ? (frame / s.frames - s.zoomStart) * s.zoomLevel * s.width : 0);

export const xToFrame = (
  x: number,
  s: Pick<EditorScene, 'frames' | 'zoomLevel' | 'zoomStart' | 'width'>,
) => (x / (s.zoomLevel * s.width) + s.zoomStart) * s.frames;

function line(ctx: CanvasRenderingContext2D, x: number, height: number, foot: boolean) {
  const size = 8;
  ctx.fillRect(x - 1, 0, 2, height);
  const base = foot ? height - size : size;
  ctx.fillRect(x - size / 2, foot ? height - size : 0, size, size);
  ctx.beginPath();
  ctx.moveTo(x - size / 2, base);
  ctx.lineTo(x + size / 2, base);
  ctx.lineTo(x, foot ? base - size : base + size);
  ctx.closePath();
  ctx.fill();
}

export function drawEditor(ctx: CanvasRenderingContext2D, scene: EditorScene): void {
  const { width, height, peaks, markers, colours } = scene;
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = colours.background;
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = colours.wave;
  for (let x = 0; x < peaks.max.length; x++) {
    const top = ((1 - peaks.max[x]) * height) / 2;
    ctx.fillRect(x, top, 1, Math.max(1, ((peaks.max[x] - peaks.min[x]) * height) / 2));
  }
  ctx.fillStyle = colours.marker;
  line(ctx, frameToX(markers.start, scene), height, true);
  line(ctx, frameToX(markers.end, scene), height, true);
  if (markers.loopEnabled) {
    ctx.fillStyle = colours.loop;
    ctx.strokeStyle = colours.loop;
    for (const frame of [markers.loopStart, markers.loopEnd]) {
      const x = frameToX(frame, scene);
      ctx.setLineDash([6, 4]);
      ctx.beginPath();
      ctx.moveTo(x, 0);
      ctx.lineTo(x, height);
      ctx.stroke();
      ctx.setLineDash([]);
      line(ctx, x, 0, false);
    }
  }
}
