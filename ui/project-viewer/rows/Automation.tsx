// Automation curves drawn over a group's pattern row, or each in its own lane.
import { useState } from 'react';
import {
  type AutomationCurve,
  automationValueAt,
  formatAutomationValue,
} from '../model/automation';
import { pixelsToTicks, ticksToPixels } from '../model/timelineMaths';
import {
  AUTOMATION_LANE_HEIGHT,
  GROUP_ROW_HEIGHT,
  HEADER_WIDTH,
  pointsInRange,
  type TickRange,
} from './rowLayout';

function CurvePath({
  curve,
  index,
  height,
  pixelsPerBeat,
  active,
  range,
}: {
  curve: AutomationCurve;
  index: number;
  height: number;
  pixelsPerBeat: number;
  active: boolean;
  range: TickRange;
}) {
  const offset = index * 2;
  // A long song has thousands of points: only the drawn window's are built.
  const points = pointsInRange(curve.points, range).map((p) => ({
    x: ticksToPixels(p.tick, pixelsPerBeat),
    y: height - (p.value / 127) * height + offset,
    point: p,
  }));
  const path = points.map((p, i) => `${i === 0 ? 'M' : 'L'}${p.x},${p.y}`).join(' ');
  return (
    <g>
      <title>{`${curve.label} Automation (${curve.points.length} points)`}</title>
      <path
        d={path}
        stroke={curve.color}
        strokeWidth={2}
        fill="none"
        opacity={active ? 0.9 : 0.6}
      />
      {points.map(({ x, y, point }) => (
        <circle key={point.tick} cx={x} cy={y} r={active ? 3 : 2} fill={curve.color}>
          <title>{`${curve.label}: ${formatAutomationValue(curve.ccType, point.value)} (Scene ${point.sceneIndex + 1})`}</title>
        </circle>
      ))}
    </g>
  );
}

export function AutomationCurveOverlay({
  curves,
  width,
  pixelsPerBeat,
  range,
}: {
  curves: readonly AutomationCurve[];
  width: number;
  pixelsPerBeat: number;
  range: TickRange;
}) {
  return (
    <svg
      width={width}
      height={GROUP_ROW_HEIGHT}
      aria-hidden
      style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 1 }}
    >
      {curves.map((curve, index) => (
        <CurvePath
          key={curve.ccType}
          curve={curve}
          index={index}
          height={GROUP_ROW_HEIGHT - 8}
          pixelsPerBeat={pixelsPerBeat}
          active={false}
          range={range}
        />
      ))}
    </svg>
  );
}

export function AutomationLane({
  curve,
  width,
  pixelsPerBeat,
  stripe,
  range,
}: {
  curve: AutomationCurve;
  width: number;
  pixelsPerBeat: number;
  stripe: boolean;
  range: TickRange;
}) {
  const [pointer, setPointer] = useState<{ x: number; text: string } | null>(null);
  return (
    <div style={{ display: 'flex', height: AUTOMATION_LANE_HEIGHT }}>
      <div
        title="Automation Lane"
        style={{
          position: 'sticky',
          left: 0,
          zIndex: 3,
          width: HEADER_WIDTH,
          flex: `0 0 ${HEADER_WIDTH}px`,
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          paddingLeft: 8,
          boxSizing: 'border-box',
          borderLeft: `3px solid ${curve.color}`,
          background: 'var(--mantine-color-body)',
          fontSize: 12,
        }}
      >
        <span
          aria-hidden
          style={{ width: 10, height: 10, borderRadius: 2, background: curve.color }}
        />
        {curve.label}
      </div>
      <div
        title="Automation Curve"
        onMouseMove={(e) => {
          const tick = pixelsToTicks(e.nativeEvent.offsetX, pixelsPerBeat);
          const value = automationValueAt(curve, tick);
          setPointer(
            value === undefined
              ? null
              : {
                  x: e.nativeEvent.offsetX,
                  text: `${curve.label}: ${formatAutomationValue(curve.ccType, value)}`,
                },
          );
        }}
        onMouseLeave={() => setPointer(null)}
        style={{
          position: 'relative',
          width,
          height: AUTOMATION_LANE_HEIGHT,
          background: stripe ? 'var(--mantine-color-default-hover)' : undefined,
        }}
      >
        <svg
          width={width}
          height={AUTOMATION_LANE_HEIGHT}
          aria-hidden
          style={{ position: 'absolute', inset: 0 }}
        >
          <CurvePath
            curve={curve}
            index={0}
            height={AUTOMATION_LANE_HEIGHT - 4}
            pixelsPerBeat={pixelsPerBeat}
            active
            range={range}
          />
        </svg>
        {pointer && (
          <span
            style={{
              position: 'absolute',
              left: pointer.x + 6,
              top: -AUTOMATION_LANE_HEIGHT,
              fontSize: 11,
              padding: '0 4px',
              whiteSpace: 'nowrap',
              background: 'var(--mantine-color-body)',
              border: '1px solid var(--mantine-color-default-border)',
              borderRadius: 3,
              pointerEvents: 'none',
              zIndex: 4,
            }}
          >
            {pointer.text}
          </span>
        )}
      </div>
    </div>
  );
}
