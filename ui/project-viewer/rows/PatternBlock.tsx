// One group's pattern in one scene: a coloured block with the pattern's mixdown drawn over it,
// previewed on click.
import { Tooltip } from '@mantine/core';
import { useEffect, useState } from 'react';
import { WaveformThumbnail } from '../../waveform';
import type { GroupLetter } from '../../project-codec';
import { renderSceneComposite } from '../engine/sceneComposite';
import { isValidTempo } from '../engine/voiceRules';
import { patternName } from '../model/projectAccess';
import type { SceneBoundary } from '../model/timelineMaths';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import { PreviewPlayheadLine } from './Playheads';
import { keepContextMenu, GROUP_COLOURS, GROUP_ROW_HEIGHT } from './rowLayout';
import type { RowContext } from './rowContext';

const idle = (work: () => void): (() => void) => {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(work);
    return () => window.cancelIdleCallback(id);
  }
  const id = setTimeout(work, 1);
  return () => clearTimeout(id);
};

function useComposite(ctx: RowContext, scene: SceneBoundary, events: readonly TimelineNoteEvent[]) {
  const [composite, setComposite] = useState<AudioBuffer | null>(null);
  const inView =
    scene.endTick >= ctx.visibleRange.startTick && scene.startTick <= ctx.visibleRange.endTick;
  const wanted = inView && events.length > 0 && isValidTempo(ctx.tempo);
  const phase = ctx.freeRunning ? ctx.loopPhaseSeconds : 0;
  const { sounds, curveIndex, tempo, waveformKey } = ctx;
  useEffect(() => {
    if (!wanted) return;
    const render = () =>
      renderSceneComposite({
        noteEvents: events,
        bpm: tempo,
        sceneBars: scene.durationBars,
        sceneStartTick: scene.startTick,
        automationCurves: curveIndex,
        liveLoopPhaseSeconds: phase,
        ...sounds,
      });
    return idle(() => setComposite(render()));
  }, [
    wanted,
    events,
    tempo,
    scene.durationBars,
    scene.startTick,
    curveIndex,
    phase,
    sounds,
    waveformKey,
  ]);
  return wanted ? composite : null;
}

export function PatternBlock(props: {
  ctx: RowContext;
  group: GroupLetter;
  scene: SceneBoundary;
  patternNumber: number;
  events: readonly TimelineNoteEvent[];
}) {
  const { ctx, group, scene, patternNumber, events } = props;
  const composite = useComposite(ctx, scene, events);
  const label = patternName(group, patternNumber).toUpperCase();
  const previewId = `preview-pattern-${group}-${scene.sceneIndex}`;
  const width = Math.max(4, scene.endPixel - scene.startPixel - 4);
  const preview = () => {
    if (!composite || ctx.previewsDisabled) return;
    ctx.preview({ buffer: composite, midiNote: 60, soundId: 0, previewId, asIs: true, group });
  };
  return (
    <Tooltip
      label={`Pattern ${label} (Scene ${scene.sceneIndex + 1}) — Click to preview`}
      openDelay={400}
    >
      <div
        role="button"
        tabIndex={0}
        aria-label={`Pattern ${label}, scene ${scene.sceneIndex + 1}`}
        data-pattern-block={`${group}-${scene.sceneIndex}`}
        onClick={preview}
        // A block has no actions of its own; its right-click must not reach the group row.
        onContextMenu={keepContextMenu}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            preview();
          }
        }}
        style={{
          position: 'absolute',
          left: scene.startPixel + 2,
          top: 4,
          width,
          height: GROUP_ROW_HEIGHT - 8,
          background: GROUP_COLOURS[group],
          borderRadius: 4,
          overflow: 'hidden',
          cursor: 'pointer',
        }}
      >
        {composite && (
          <div style={{ position: 'absolute', inset: 0, opacity: 0.4, pointerEvents: 'none' }}>
            <WaveformThumbnail audioBuffer={composite} width={Math.max(1, width - 4)} height={52} />
          </div>
        )}
        <span
          style={{
            position: 'absolute',
            left: 6,
            top: 4,
            fontSize: 12,
            fontWeight: 700,
            color: '#000',
            background: 'rgba(255,255,255,0.8)',
            borderRadius: 3,
            padding: '0 4px',
          }}
        >
          {label}
        </span>
        <PreviewPlayheadLine id={previewId} playhead={ctx.playhead} width={width} />
      </div>
    </Tooltip>
  );
}
