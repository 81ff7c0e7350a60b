// The Structural tab (lifetime totals and per-project averages) and the Tempo tab (the BPM
// histogram and its summary).
import { Card, Group, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { useMemo } from 'react';
import type { InsightsData } from '../loadInsights';
import { computeBpmHistogram, computeLibraryTotals } from '../tempoAndTotals';
import { CountsChartOrTable } from './CountsChartOrTable';
import { Stat } from './SummaryTab';

const thousands = (n: number) => n.toLocaleString('en-GB');

export function StructuralTab({ data }: { data: InsightsData }) {
  const totals = useMemo(() => computeLibraryTotals(data.decoded), [data]);
  const per = (n: number, digits: number) =>
    totals.projects === 0 ? '0' : (n / totals.projects).toFixed(digits);
  return (
    <Stack>
      <Card withBorder>
        <Title order={2} size="h4">
          Lifetime totals
        </Title>
        <Text size="sm" mb="xs">
          Everything you have made on the device, in one place.
        </Text>
        <SimpleGrid cols={{ base: 2, md: 4 }}>
          <Stat label="Projects" value={thousands(totals.projects)} />
          <Stat label="Patterns" value={thousands(totals.patterns)} />
          <Stat label="Scenes" value={thousands(totals.scenes)} />
          <Stat label="Notes sequenced" value={thousands(totals.notes)} />
        </SimpleGrid>
      </Card>
      <Card withBorder>
        <Title order={2} size="h4" mb="xs">
          Per-project averages
        </Title>
        <SimpleGrid cols={{ base: 1, md: 3 }}>
          <Stat label="Patterns / project" value={per(totals.patterns, 1)} />
          <Stat label="Scenes / project" value={per(totals.scenes, 1)} />
          <Stat label="Notes / project" value={per(totals.notes, 0)} />
        </SimpleGrid>
      </Card>
    </Stack>
  );
}

export function TempoTab({ data }: { data: InsightsData }) {
  const histogram = useMemo(() => computeBpmHistogram(data.projects), [data]);
  const empty = histogram.total === 0;
  const na = (value: string) => (empty ? 'n/a' : value);
  return (
    <Stack>
      <Card withBorder>
        <Stack gap="xs">
          <Title order={2} size="h4">
            BPM distribution
          </Title>
          <Text size="sm">
            Bucketed by 10-BPM ranges. Useful for spotting which tempo you keep returning to.
          </Text>
          {empty ? (
            <Text size="sm">No tempo data available yet.</Text>
          ) : (
            <CountsChartOrTable
              height={240}
              labelHead="BPM range"
              chartLabel="Projects per 10-BPM range"
              rows={histogram.bins.map((bin) => ({ label: bin.label, value: bin.count }))}
            />
          )}
        </Stack>
      </Card>
      <Card withBorder>
        <Title order={2} size="h4" mb="xs">
          Summary
        </Title>
        <Group gap="xl">
          <Stat label="Mean BPM" value={na(histogram.mean.toFixed(1))} />
          <Stat label="Lowest" value={na(String(histogram.min))} />
          <Stat label="Highest" value={na(String(histogram.max))} />
          <Stat label="Most common" value={na(histogram.mode)} />
        </Group>
      </Card>
    </Stack>
  );
}
