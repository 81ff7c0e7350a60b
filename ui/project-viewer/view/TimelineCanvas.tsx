// The timeline's scroll area: the ruler kept at the top, the scene overlays, one section per
// group and the playhead; a click on the time axis goes to the scene under it.
import { GROUP_LETTERS, type GroupLetter, type ProjectModel } from '../../project-codec';
import type { ProjectTimelineData } from '../model/useProjectTimeline';
import { GroupSection } from '../rows/GroupSection';
import { TimelinePlayhead } from '../rows/Playheads';
import type { RowContext } from '../rows/rowContext';
import { HEADER_WIDTH } from '../rows/rowLayout';
import { SceneOverlays, TimelineRuler } from '../rows/TimelineRuler';
import { sceneAtClick } from './timelineLayout';
import type { TimelineScroll } from './useTimelineScroll';

export interface TimelineCanvasProps {
  scroll: TimelineScroll;
  ctx: RowContext;
  project: ProjectModel;
  data: ProjectTimelineData;
  totalBars: number;
  totalHeight: number;
  expanded: ReadonlySet<GroupLetter>;
  showAll: ReadonlySet<GroupLetter>;
  onToggleExpand(group: GroupLetter): void;
  onToggleShowAll(group: GroupLetter): void;
  /** Ctrl + wheel: zoom by the factor, above 1 to zoom in. */
  onWheelZoom(factor: number, zoomIn: boolean): void;
  playhead: {
    tick: number;
    tickRef: React.RefObject<number>;
    isPlaying: boolean;
    isPaused: boolean;
  };
}

const stickyCorner: React.CSSProperties = {
  position: 'sticky',
  left: 0,
  width: HEADER_WIDTH,
  flex: `0 0 ${HEADER_WIDTH}px`,
  background: 'var(--mantine-color-body)',
  zIndex: 5,
};

export function TimelineCanvas({
  scroll,
  ctx,
  project,
  data,
  totalBars,
  totalHeight,
  expanded,
  showAll,
  onToggleExpand,
  onToggleShowAll,
  onWheelZoom,
  playhead,
}: TimelineCanvasProps) {
  const { scroller } = scroll;
  const onWheel = (event: React.WheelEvent) => {
    if (!event.ctrlKey) return;
    onWheelZoom(1 + Math.min(Math.abs(event.deltaY), 80) * 0.03, event.deltaY < 0);
  };
  return (
    <div
      ref={scroller}
      data-testid="timeline-scroll"
      data-tour="project-viewer.timeline"
      // a song runs past the window: the timeline scrolls sideways by design
      data-scrolls-sideways
      onScroll={scroll.onScroll}
      onWheel={onWheel}
      style={{
        overflow: 'auto',
        maxHeight: 'calc(100vh - 260px)',
        minHeight: 200,
        border: '1px solid var(--mantine-color-default-border)',
        borderRadius: 4,
      }}
    >
      <div
        style={{
          position: 'relative',
          width: Math.max(ctx.timelineWidth + HEADER_WIDTH, 800),
          minHeight: totalHeight,
        }}
        onClick={(event) => {
          const element = scroller.current;
          if (!element) return;
          const scene = sceneAtClick(
            event.clientX - element.getBoundingClientRect().left,
            element.scrollLeft,
            ctx.boundaries,
            ctx.pixelsPerBeat,
          );
          if (scene !== null) ctx.navigateToScene(scene);
        }}
      >
        <div
          style={{
            position: 'sticky',
            top: 0,
            zIndex: 4,
            display: 'flex',
            background: 'var(--mantine-color-body)',
          }}
        >
          <div style={stickyCorner} />
          <TimelineRuler ctx={ctx} totalBars={totalBars} />
        </div>
        <div
          style={{
            position: 'absolute',
            left: HEADER_WIDTH,
            top: 0,
            width: ctx.timelineWidth,
            height: totalHeight,
            pointerEvents: 'none',
          }}
        >
          <SceneOverlays ctx={ctx} height={totalHeight} />
        </div>
        {GROUP_LETTERS.map((group) => (
          <GroupSection
            key={group}
            ctx={ctx}
            group={group}
            data={data[group]}
            pads={project.groups[group]}
            expanded={expanded.has(group)}
            showAll={showAll.has(group)}
            onToggleExpand={() => onToggleExpand(group)}
            onToggleShowAll={() => onToggleShowAll(group)}
          />
        ))}
        <TimelinePlayhead
          tick={playhead.tick}
          tickRef={playhead.tickRef}
          isPlaying={playhead.isPlaying}
          isStopped={!playhead.isPlaying && !playhead.isPaused}
          pixelsPerBeat={ctx.pixelsPerBeat}
          height={totalHeight}
        />
      </div>
    </div>
  );
}
