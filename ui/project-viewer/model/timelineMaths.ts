// Tick, pixel and zoom arithmetic of the timeline, and the scene layout built from it.
import { TICKS_PER_BAR, TICKS_PER_BEAT } from '../../project-codec';

/** Pixels per beat at zoom 1. */
export const BASE_PIXELS_PER_BEAT = 80;
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 8;
/** The stops the zoom buttons walk through. */
export const ZOOM_STEPS = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8] as const;
/** Length of a scene that names no pattern. */
export const DEFAULT_SCENE_BARS = 1;

/** One number for every scene, or one entry per scene index (absent entries are 1 bar). */
export type BarsPerScene = number | readonly number[];

export interface SceneBoundary {
  sceneIndex: number;
  startTick: number;
  endTick: number;
  startPixel: number;
  endPixel: number;
  durationTicks: number;
  durationBars: number;
}

export interface BarMarker {
  barNumber: number;
  tick: number;
  pixel: number;
  isDownbeat: true;
}

export function ticksToPixels(tick: number, pixelsPerBeat: number): number {
  return (tick / TICKS_PER_BEAT) * pixelsPerBeat;
}

export function pixelsToTicks(pixel: number, pixelsPerBeat: number): number {
  return Math.round((pixel / pixelsPerBeat) * TICKS_PER_BEAT);
}

export function zoomToPixelsPerBeat(zoom: number): number {
  return BASE_PIXELS_PER_BEAT * zoom;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

export function nextZoomStep(zoom: number, direction: 'in' | 'out'): number {
  if (direction === 'in') return ZOOM_STEPS.find((step) => step > zoom) ?? MAX_ZOOM;
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom) ?? MIN_ZOOM;
}

export function barsOfScene(sceneIndex: number, barsPerScene: BarsPerScene): number {
  if (typeof barsPerScene === 'number') return barsPerScene;
  return barsPerScene[sceneIndex] ?? DEFAULT_SCENE_BARS;
}

export function ticksOfScene(sceneIndex: number, barsPerScene: BarsPerScene): number {
  return barsOfScene(sceneIndex, barsPerScene) * TICKS_PER_BAR;
}

/** Start tick of a scene: the summed lengths of the scenes before it. */
export function sceneStartTick(sceneIndex: number, barsPerScene: BarsPerScene): number {
  if (typeof barsPerScene === 'number') return sceneIndex * barsPerScene * TICKS_PER_BAR;
  let start = 0;
  for (let i = 0; i < sceneIndex; i++) start += ticksOfScene(i, barsPerScene);
  return start;
}

export function computeSceneBoundaries(
  sceneCount: number,
  pixelsPerBeat: number,
  barsPerScene: BarsPerScene,
): SceneBoundary[] {
  const boundaries: SceneBoundary[] = [];
  let startTick = 0;
  for (let sceneIndex = 0; sceneIndex < sceneCount; sceneIndex++) {
    const durationBars = barsOfScene(sceneIndex, barsPerScene);
    const durationTicks = durationBars * TICKS_PER_BAR;
    const endTick = startTick + durationTicks;
    boundaries.push({
      sceneIndex,
      startTick,
      endTick,
      startPixel: ticksToPixels(startTick, pixelsPerBeat),
      endPixel: ticksToPixels(endTick, pixelsPerBeat),
      durationTicks,
      durationBars,
    });
    startTick = endTick;
  }
  return boundaries;
}

export function sceneRect(
  sceneIndex: number,
  pixelsPerBeat: number,
  barsPerScene: BarsPerScene,
): { left: number; width: number } {
  return {
    left: ticksToPixels(sceneStartTick(sceneIndex, barsPerScene), pixelsPerBeat),
    width: ticksToPixels(ticksOfScene(sceneIndex, barsPerScene), pixelsPerBeat),
  };
}

export function barMarkers(totalBars: number, pixelsPerBeat: number): BarMarker[] {
  return Array.from({ length: Math.max(0, totalBars) }, (_, i) => {
    const tick = i * TICKS_PER_BAR;
    return { barNumber: i + 1, tick, pixel: ticksToPixels(tick, pixelsPerBeat), isDownbeat: true };
  });
}

/** Scene index holding `tick`, or the last scene when the tick lies beyond them all. */
export function sceneAtTick(boundaries: readonly SceneBoundary[], tick: number): number {
  for (const boundary of boundaries) if (tick < boundary.endTick) return boundary.sceneIndex;
  return boundaries.length > 0 ? boundaries[boundaries.length - 1].sceneIndex : 0;
}
