// The Temporal tab: when the user makes things, as a readout, a 53-week calendar and a
// 24-hour clock.
import { Box, Card, Group, Stack, Text, Title, Tooltip } from '@mantine/core';
import { useEffect, useMemo, useRef } from 'react';
import {
  activityReadout,
  collectActivityTimestamps,
  computeActivityHeatmap,
  type ActivityHeatmap,
} from '../activity';
import type { InsightsData } from '../loadInsights';
import { useIntensityColour, usePhoneLayout } from './insightsLayout';

const MIN_READOUT_DAYS = 3;
const MIN_CALENDAR_DAYS = 14;

function ActivityCalendar({ heatmap }: { heatmap: ActivityHeatmap }) {
  const phone = usePhoneLayout();
  const colour = useIntensityColour();
  const size = phone ? 8 : 12;
  const max = Math.max(0, ...heatmap.cells.map((c) => c.count));
  const weeks = heatmap.cells.length === 0 ? 0 : heatmap.cells[heatmap.cells.length - 1].week + 1;
  const grid = useRef<HTMLDivElement>(null);
  // Where the calendar is wider than the card, start at the recent end.
  useEffect(() => {
    if (grid.current) grid.current.scrollLeft = grid.current.scrollWidth;
  }, []);
  return (
    <Box
      ref={grid}
      style={{
        display: 'grid',
        gridTemplateRows: `repeat(7, ${size}px)`,
        gridTemplateColumns: `repeat(${weeks}, ${size}px)`,
        gridAutoFlow: 'column',
        gap: 2,
        overflowX: 'auto',
      }}
      data-testid="activity-calendar"
    >
      {heatmap.cells.map((cell) => {
        const label = `${cell.isoDate}: ${cell.count} action${cell.count === 1 ? '' : 's'}`;
        return (
          <Tooltip key={cell.isoDate} label={label} openDelay={200}>
            <Box
              aria-label={label}
              style={{
                gridRow: cell.dow + 1,
                gridColumn: cell.week + 1,
                width: size,
                height: size,
                borderRadius: 2,
                background: colour(cell.count, max),
              }}
            />
          </Tooltip>
        );
      })}
    </Box>
  );
}

function HourBars({ hourCounts }: { hourCounts: number[] }) {
  const phone = usePhoneLayout();
  const colour = useIntensityColour();
  const max = Math.max(0, ...hourCounts);
  return (
    <Group gap={2} align="flex-end" wrap="nowrap">
      {hourCounts.map((count, hour) => (
        <Stack key={hour} gap={2} align="center" style={{ flex: 1 }}>
          <Box
            role="img"
            aria-label={`${hour}:00, ${count} action${count === 1 ? '' : 's'}`}
            style={{
              width: '100%',
              height: 4 + (max > 0 ? (count / max) * 96 : 0),
              borderRadius: 2,
              background: colour(count, max),
            }}
          />
          <Text
            size="xs"
            c="dimmed"
            style={{ visibility: !phone || hour % 3 === 0 ? 'visible' : 'hidden' }}
          >
            {hour}
          </Text>
        </Stack>
      ))}
    </Group>
  );
}

export function TemporalTab({ data, now }: { data: InsightsData; now: number }) {
  const heatmap = useMemo(
    () => computeActivityHeatmap(collectActivityTimestamps(data.projects, data.events), now),
    [data, now],
  );
  if (heatmap.activeDays < MIN_READOUT_DAYS)
    return (
      <Card withBorder>
        <Text size="sm">
          Not enough activity yet: the readout appears after {MIN_READOUT_DAYS} active days.
        </Text>
      </Card>
    );
  return (
    <Stack>
      <Card withBorder>
        <Title order={2} size="h4">
          When you make
        </Title>
        <Text>{activityReadout(heatmap)}</Text>
      </Card>
      {heatmap.activeDays >= MIN_CALENDAR_DAYS && (
        <Card withBorder>
          <Stack gap="xs">
            <Title order={2} size="h4">
              Activity calendar
            </Title>
            <Text size="sm">
              The last 53 weeks. {heatmap.activeDays} active days, {heatmap.totalEvents} creative
              actions.
            </Text>
            <ActivityCalendar heatmap={heatmap} />
          </Stack>
        </Card>
      )}
      <Card withBorder>
        <Stack gap="xs">
          <Title order={2} size="h4">
            Hours of the day
          </Title>
          <Text size="sm">Distribution of activity across a 24-hour clock.</Text>
          <HourBars hourCounts={heatmap.hourCounts} />
          <Text size="sm">Peak hour: {heatmap.peakHour}:00</Text>
        </Stack>
      </Card>
    </Stack>
  );
}
