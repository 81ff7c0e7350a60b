// Drawing of the compact waveform display and of its playhead layer.
import { handleSize, timeToX, type DisplayMarkers, type View } from './waveformMath';

export interface DisplayColours {
  dim: string;
  bright: string;
  wave: string;
  markerIn: string;
  markerOut: string;
  loopStart: string;
  loopEnd: string;
  centre: string;
}

export interface DisplayScene {
  width: number;
  height: number;
  view: View;
  peaks: { min: Float32Array; max: Float32Array };
  markers: DisplayMarkers;
  showLoop: boolean;
  colours: DisplayColours;
}

function startEndMarker(ctx: CanvasRenderingContext2D, x: number, height: number, colour: string) {
  const h = handleSize(height, 6, 10);
  ctx.fillStyle = colour;
  ctx.fillRect(x - 1, 0, 2, height);
  ctx.fillRect(x - h / 2, height - h, h, h);
  ctx.beginPath();
  ctx.moveTo(x - h / 2, height - h);
  ctx.lineTo(x + h / 2, height - h);
  ctx.lineTo(x, height - 2 * h);
  ctx.closePath();
  ctx.fill();
}

function loopMarker(ctx: CanvasRenderingContext2D, x: number, height: number, colour: string) {
  const h = handleSize(height, 4, 10);
  ctx.strokeStyle = colour;
  ctx.fillStyle = colour;
  ctx.lineWidth = 1;
  ctx.setLineDash([6, 4]);
  ctx.beginPath();
  ctx.moveTo(x + 0.5, 0);
  ctx.lineTo(x + 0.5, height);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillRect(x - h / 2, 0, h, h);
  ctx.beginPath();
  ctx.moveTo(x - h / 2, h);
  ctx.lineTo(x + h / 2, h);
  ctx.lineTo(x, 2 * h);
  ctx.closePath();
  ctx.fill();
}

export function drawDisplay(ctx: CanvasRenderingContext2D, scene: DisplayScene): void {
  const { width, height, view, peaks, markers, colours } = scene;
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = colours.dim;
  ctx.fillRect(0, 0, width, height);
  const inX = timeToX(markers.inPoint, view);
  const outX = timeToX(markers.outPoint, view);
  ctx.fillStyle = colours.bright;
  ctx.fillRect(inX, 0, outX - inX, height);

  const mid = height / 2;
  const scale = height / 2 - 4;
  ctx.fillStyle = colours.wave;
  for (let x = 0; x < peaks.max.length; x++) {
    const top = mid - peaks.max[x] * scale;
    const bottom = mid - peaks.min[x] * scale;
    ctx.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
  ctx.fillStyle = colours.centre;
  ctx.fillRect(0, mid, width, 1);

  startEndMarker(ctx, inX, height, colours.markerIn);
  startEndMarker(ctx, outX, height, colours.markerOut);
  if (scene.showLoop && markers.loopStart >= 0 && markers.loopEnd >= 0) {
    loopMarker(ctx, timeToX(markers.loopStart, view), height, colours.loopStart);
    loopMarker(ctx, timeToX(markers.loopEnd, view), height, colours.loopEnd);
  }
}

export interface PlayheadMark {
  position: number;
  opacity: number;
}

/** Clears the playhead layer and draws each visible playhead: a line with a soft halo. */
export function drawPlayheads(
  ctx: CanvasRenderingContext2D,
  marks: readonly PlayheadMark[] | null,
  view: View,
  height: number,
  colour: string,
): void {
  ctx.clearRect(0, 0, view.width, height);
  for (const { position, opacity } of marks ?? []) {
    if (position < 0 || opacity <= 0) continue;
    const x = timeToX(position, view);
    if (x < 0 || x > view.width) continue;
    ctx.fillStyle = colour;
    ctx.globalAlpha = opacity;
    ctx.fillRect(x - 1, 0, 2, height);
    ctx.globalAlpha = 0.4 * opacity;
    ctx.fillRect(x - 2, 0, 4, height);
  }
  ctx.globalAlpha = 1;
}

/** Playback positions in any of the accepted shapes, as marks. */
export function toPlayheadMarks(
  position: number | number[] | PlayheadMark[] | undefined,
): PlayheadMark[] {
  if (position === undefined) return [];
  if (typeof position === 'number') return [{ position, opacity: 1 }];
  return position.map((p) => (typeof p === 'number' ? { position: p, opacity: 1 } : p));
}
