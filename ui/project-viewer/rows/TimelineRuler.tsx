// The bar ruler with its scene labels, and the overlays that mark the current and queued scenes.
import { TICKS_PER_BAR } from '../../project-codec';
import { barMarkers, ticksToPixels } from '../model/timelineMaths';
import { RULER_HEIGHT } from './rowLayout';
import type { RowContext } from './rowContext';

const QUEUED_BORDER = '2px dashed #fd7e14';

export function TimelineRuler({ ctx, totalBars }: { ctx: RowContext; totalBars: number }) {
  const { pixelsPerBeat, visibleRange } = ctx;
  const from = visibleRange.startTick - TICKS_PER_BAR;
  const to = visibleRange.endTick + TICKS_PER_BAR;
  const bars = barMarkers(totalBars, pixelsPerBeat).filter(
    (bar) => bar.tick >= from && bar.tick <= to,
  );
  const showBeats = pixelsPerBeat >= 30;
  return (
    <div
      role="group"
      aria-label={`Timeline ruler: ${totalBars} bars`}
      title="Timeline Ruler"
      style={{ position: 'relative', height: RULER_HEIGHT, width: ctx.timelineWidth }}
    >
      {bars.map((bar) => (
        <div
          key={bar.barNumber}
          style={{ position: 'absolute', left: bar.pixel, top: 0, height: RULER_HEIGHT }}
        >
          <div
            style={{
              position: 'absolute',
              width: 2,
              height: RULER_HEIGHT,
              background: 'var(--mantine-color-dimmed)',
            }}
          />
          <span style={{ position: 'absolute', left: 4, top: RULER_HEIGHT / 2, fontSize: 11 }}>
            {bar.barNumber}
          </span>
          {showBeats &&
            [2, 3, 4].map((beat) => (
              <div
                key={beat}
                style={{
                  position: 'absolute',
                  left: (beat - 1) * pixelsPerBeat,
                  top: RULER_HEIGHT / 2,
                }}
              >
                <div
                  style={{
                    width: 1,
                    height: RULER_HEIGHT / 2,
                    background: 'var(--mantine-color-default-border)',
                  }}
                />
                <span
                  style={{
                    position: 'absolute',
                    left: 3,
                    top: 4,
                    fontSize: 10,
                    color: 'var(--mantine-color-dimmed)',
                  }}
                >
                  {beat}
                </span>
              </div>
            ))}
        </div>
      ))}
      <SceneLabels ctx={ctx} />
    </div>
  );
}

function visibleScenes(ctx: RowContext) {
  return ctx.boundaries.filter(
    (scene) =>
      scene.endTick >= ctx.visibleRange.startTick && scene.startTick <= ctx.visibleRange.endTick,
  );
}

function SceneLabels({ ctx }: { ctx: RowContext }) {
  return (
    <>
      {visibleScenes(ctx).map((scene) => {
        const current = scene.sceneIndex === ctx.currentScene;
        const queued = scene.sceneIndex === ctx.pendingScene;
        const number = scene.sceneIndex + 1;
        return (
          <button
            key={scene.sceneIndex}
            type="button"
            aria-label={`Navigate to scene ${number}`}
            data-scene-label={number}
            aria-current={current ? 'true' : undefined}
            onClick={(event) => {
              event.stopPropagation();
              ctx.navigateToScene(scene.sceneIndex);
            }}
            style={{
              position: 'absolute',
              left: scene.startPixel + 2,
              top: 2,
              fontSize: 11,
              fontWeight: current ? 700 : 400,
              padding: '0 4px',
              border: queued ? '1px dashed #fd7e14' : '1px solid transparent',
              background: current
                ? 'var(--tm-scene-highlight, rgba(34, 139, 230, 0.15))'
                : queued
                  ? 'rgba(253, 126, 20, 0.15)'
                  : 'transparent',
              color: 'inherit',
              borderRadius: 3,
              cursor: 'pointer',
              whiteSpace: 'nowrap',
            }}
          >
            Scene {number}
          </button>
        );
      })}
    </>
  );
}

/** Full-height scene lines and the highlighted current and queued scenes. */
export function SceneOverlays({ ctx, height }: { ctx: RowContext; height: number }) {
  return (
    <div aria-hidden style={{ position: 'absolute', inset: 0, height, pointerEvents: 'none' }}>
      {visibleScenes(ctx).map((scene) => {
        const current = scene.sceneIndex === ctx.currentScene;
        const queued = scene.sceneIndex === ctx.pendingScene;
        const width = ticksToPixels(scene.durationTicks, ctx.pixelsPerBeat);
        return (
          <div
            key={scene.sceneIndex}
            style={{
              position: 'absolute',
              left: scene.startPixel,
              width,
              top: 0,
              height,
              borderLeft: current
                ? '2px solid var(--tm-accent-active, #228be6)'
                : queued
                  ? QUEUED_BORDER
                  : '1px solid var(--mantine-color-default-border)',
              borderRight: current
                ? '2px solid var(--tm-accent-active, #228be6)'
                : queued
                  ? QUEUED_BORDER
                  : undefined,
              background: current
                ? 'var(--tm-scene-highlight, rgba(34, 139, 230, 0.08))'
                : queued
                  ? 'rgba(253, 126, 20, 0.06)'
                  : undefined,
            }}
          />
        );
      })}
    </div>
  );
}
