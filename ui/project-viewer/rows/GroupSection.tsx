// One group of the timeline: its sticky header, the pattern row, and when expanded its pad
// lanes (note blocks or piano rolls) and automation lanes.
import { ActionIcon, Badge, Text, Tooltip } from '@mantine/core';
import { type GroupLetter, type ProjectPad } from '../../project-codec';
import type { MouseEvent } from 'react';
import { padKeyLabel, padSortIndex } from '../model/padLabels';
import { pixelsToTicks, sceneAtTick } from '../model/timelineMaths';
import type { GroupTimelineData } from '../model/useProjectTimeline';
import type { PadLane } from '../model/timelineEvents';
import { AutomationCurveOverlay, AutomationLane } from './Automation';
import { NoteBlock } from './NoteBlock';
import { PatternBlock } from './PatternBlock';
import { PianoRoll } from './PianoRoll';
import {
  AUTOMATION_LANE_HEIGHT,
  GROUP_COLOURS,
  GROUP_ROW_HEIGHT,
  HEADER_WIDTH,
  LANE_HEIGHT,
  ROLL_HEIGHT,
  distinctNotes,
  eventsInRange,
  keepContextMenu,
} from './rowLayout';
import type { RowContext } from './rowContext';

export const groupName = (group: GroupLetter) => `Group ${group.toUpperCase()}`;

const headerStyle = (height: number) =>
  ({
    position: 'sticky',
    left: 0,
    zIndex: 3,
    width: HEADER_WIDTH,
    flex: `0 0 ${HEADER_WIDTH}px`,
    height,
    boxSizing: 'border-box',
    display: 'flex',
    alignItems: 'center',
    gap: 6,
    padding: '0 8px',
    background: 'var(--mantine-color-body)',
    borderRight: '1px solid var(--mantine-color-default-border)',
  }) as const;

/** Lanes to show: every pad with a sound, or only those with events, in key order. */
export function lanesToShow(lanes: readonly PadLane[], showAll: boolean): PadLane[] {
  return lanes
    .filter((lane) => showAll || lane.events.length > 0)
    .sort((x, y) => padSortIndex(x.padAddress + 1) - padSortIndex(y.padAddress + 1));
}

export function groupSectionHeight(
  data: GroupTimelineData,
  expanded: boolean,
  showAll: boolean,
  ctx: Pick<RowContext, 'displayMode' | 'visibleParams' | 'pianoRoll'>,
): number {
  if (!expanded) return GROUP_ROW_HEIGHT;
  const lanes = lanesToShow(data.padLanes, showAll);
  let height = GROUP_ROW_HEIGHT + Math.max(lanes.length, 1) * LANE_HEIGHT;
  if (ctx.displayMode === 'lanes') {
    height +=
      data.automationCurves.filter((c) => ctx.visibleParams.has(c.ccType)).length *
      AUTOMATION_LANE_HEIGHT;
  }
  if (ctx.pianoRoll)
    height += lanes.filter((lane) => distinctNotes(lane) > 1).length * (ROLL_HEIGHT - LANE_HEIGHT);
  return height;
}

/** The scene under a pointer over a row that starts at tick 0. */
function sceneUnderPointer(ctx: RowContext, event: MouseEvent<HTMLElement>): number {
  const x = event.clientX - event.currentTarget.getBoundingClientRect().left;
  return sceneAtTick(ctx.boundaries, pixelsToTicks(Math.max(0, x), ctx.pixelsPerBeat));
}

function openPadMenu(
  ctx: RowContext,
  group: GroupLetter,
  lane: PadLane,
  event: MouseEvent<HTMLElement>,
  scene: number | null,
) {
  event.preventDefault();
  event.stopPropagation();
  ctx.openRowMenu({
    kind: 'pad',
    group,
    padIndex: lane.padAddress,
    soundName: lane.soundName,
    hasEvents: lane.events.length > 0,
    x: event.clientX,
    y: event.clientY,
    scene,
  });
}

function PadLaneHeader({
  ctx,
  group,
  lane,
  height,
}: {
  ctx: RowContext;
  group: GroupLetter;
  lane: PadLane;
  height: number;
}) {
  const label = padKeyLabel(lane.padAddress + 1);
  const named = lane.soundName && lane.soundName !== `Sound ${lane.soundId}` ? lane.soundName : '';
  const preview = () => {
    const buffer = ctx.sounds.getAudioBuffer(lane.soundId);
    if (!buffer || ctx.previewsDisabled) return;
    ctx.preview({
      buffer,
      midiNote: lane.midiNote || 60,
      soundId: lane.soundId,
      previewId: `preview-lane-${group}-${lane.padAddress}`,
      group,
    });
  };
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={preview}
      onContextMenu={(event) => openPadMenu(ctx, group, lane, event, null)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          e.stopPropagation();
          preview();
        }
      }}
      style={{ ...headerStyle(height), cursor: 'pointer', fontSize: 12 }}
      title={`${lane.soundId} ${named}`.trim()}
    >
      <Badge size="xs" variant="default" style={{ flex: '0 0 auto' }}>
        {label}
      </Badge>
      <b>{lane.soundId}</b>
      {named ? (
        <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {named}
        </span>
      ) : (
        <i>Empty</i>
      )}
    </div>
  );
}

function PadRow({ ctx, group, lane }: { ctx: RowContext; group: GroupLetter; lane: PadLane }) {
  const notes = distinctNotes(lane);
  const roll = ctx.pianoRoll && notes > 0;
  const height = ctx.pianoRoll && notes > 1 ? ROLL_HEIGHT : LANE_HEIGHT;
  return (
    <div
      style={{
        display: 'flex',
        height,
        borderTop: '1px solid var(--mantine-color-default-border)',
      }}
      data-lane={`${group}-${lane.padAddress}`}
    >
      <PadLaneHeader ctx={ctx} group={group} lane={lane} height={height} />
      {roll ? (
        <div
          onContextMenu={(event) =>
            openPadMenu(ctx, group, lane, event, sceneUnderPointer(ctx, event))
          }
        >
          <PianoRoll ctx={ctx} group={group} lane={lane} height={height} />
        </div>
      ) : (
        <div
          style={{ position: 'relative', width: ctx.timelineWidth, height }}
          onContextMenu={(event) =>
            openPadMenu(ctx, group, lane, event, sceneUnderPointer(ctx, event))
          }
        >
          {!ctx.pianoRoll &&
            eventsInRange(lane.events, ctx.visibleRange).map((event) => (
              <NoteBlock
                key={`${event.tick}-${event.midiNote}`}
                ctx={ctx}
                group={group}
                event={event}
              />
            ))}
        </div>
      )}
    </div>
  );
}

export function GroupSection(props: {
  ctx: RowContext;
  group: GroupLetter;
  data: GroupTimelineData;
  pads: readonly ProjectPad[];
  expanded: boolean;
  showAll: boolean;
  onToggleExpand(): void;
  onToggleShowAll(): void;
}) {
  const { ctx, group, data, pads, expanded, showAll } = props;
  const name = groupName(group);
  const assigned = pads.filter((pad) => pad.soundId > 0).length;
  const curves = data.automationCurves.filter((curve) => ctx.visibleParams.has(curve.ccType));
  const lanes = expanded ? lanesToShow(data.padLanes, showAll) : [];
  return (
    <section aria-label={name} data-group={group}>
      <div
        style={{
          display: 'flex',
          height: GROUP_ROW_HEIGHT,
          borderTop: '1px solid var(--mantine-color-default-border)',
        }}
      >
        <div
          style={headerStyle(GROUP_ROW_HEIGHT)}
          data-testid={`group-header-${group}`}
          // The header only names the group and offers nothing to do: no menu.
          onContextMenu={keepContextMenu}
        >
          <ActionIcon
            variant="subtle"
            size="sm"
            aria-label={`${expanded ? 'Collapse' : 'Expand'} ${name} lanes`}
            aria-expanded={expanded}
            onClick={props.onToggleExpand}
          >
            {expanded ? '▾' : '▸'}
          </ActionIcon>
          <Badge
            color="gray"
            variant="filled"
            style={{ background: GROUP_COLOURS[group], color: '#000' }}
          >
            {group.toUpperCase()}
          </Badge>
          {expanded && (
            <Tooltip
              label={showAll ? `All ${assigned} pads` : `Active only (${data.activePadCounts})`}
            >
              <ActionIcon
                variant={showAll ? 'filled' : 'default'}
                size="sm"
                aria-label={showAll ? 'Show active pads only' : 'Show all pads'}
                onClick={props.onToggleShowAll}
              >
                {showAll ? '∗' : '•'}
              </ActionIcon>
            </Tooltip>
          )}
        </div>
        <div
          style={{ position: 'relative', width: ctx.timelineWidth, height: GROUP_ROW_HEIGHT }}
          data-testid={`group-row-${group}`}
          onContextMenu={(event) => {
            event.preventDefault();
            event.stopPropagation();
            ctx.openRowMenu({
              kind: 'group',
              group,
              hasEvents: data.noteEvents.length > 0,
              x: event.clientX,
              y: event.clientY,
              scene: sceneUnderPointer(ctx, event),
            });
          }}
        >
          {data.sceneData.map(({ sceneIndex, patternVariant }) => {
            const scene = ctx.boundaries[sceneIndex];
            if (!scene || patternVariant === 0) return null;
            if (
              scene.endTick < ctx.visibleRange.startTick ||
              scene.startTick > ctx.visibleRange.endTick
            )
              return null;
            return (
              <PatternBlock
                key={sceneIndex}
                ctx={ctx}
                group={group}
                scene={scene}
                patternNumber={patternVariant}
                events={data.noteEventsByScene.get(sceneIndex) ?? EMPTY}
              />
            );
          })}
          {ctx.displayMode === 'overlay' && curves.length > 0 && (
            <AutomationCurveOverlay
              curves={curves}
              width={ctx.timelineWidth}
              pixelsPerBeat={ctx.pixelsPerBeat}
              range={ctx.visibleRange}
            />
          )}
        </div>
      </div>
      {lanes.map((lane) => (
        <PadRow key={lane.padAddress} ctx={ctx} group={group} lane={lane} />
      ))}
      {expanded && lanes.length === 0 && (
        <div style={{ display: 'flex', height: LANE_HEIGHT }}>
          <div style={headerStyle(LANE_HEIGHT)} />
          <Text size="sm" c="dimmed" style={{ alignSelf: 'center', paddingLeft: 12 }}>
            {assigned > 0 ? 'No note events in this group' : 'No active pads in this group'}
          </Text>
        </div>
      )}
      {expanded &&
        ctx.displayMode === 'lanes' &&
        curves.map((curve, index) => (
          <AutomationLane
            key={curve.ccType}
            curve={curve}
            width={ctx.timelineWidth}
            pixelsPerBeat={ctx.pixelsPerBeat}
            stripe={index % 2 === 1}
            range={ctx.visibleRange}
          />
        ))}
    </section>
  );
}

const EMPTY: never[] = [];
