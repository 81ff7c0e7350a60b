// The Sound Usage tab: most-used samples, untouched factory sounds, custom uploads and the
// library's defining sounds.
import { Badge, Button, Card, Group, Stack, Text, Title } from '@mantine/core';
import { useMemo } from 'react';
import { useNavigate } from 'react-router';
import { fileManagerRoute } from '../../../core';
import { isDesktopHost } from '../../../host';
import type { InsightsData } from '../loadInsights';
import {
  computeCustomSampleUsage,
  computeLibraryIdentity,
  computeTopSamples,
  computeUnusedFactorySounds,
  FACTORY_SOUND_IDS,
  reuseRatio,
  reuseRatioReading,
} from '../soundUsage';
import { CountsChartOrTable, CountTable } from './CountsChartOrTable';
import { percentText, usePhoneLayout } from './insightsLayout';
import { Stat } from './SummaryTab';

function TopSamplesCard({ data }: { data: InsightsData }) {
  const phone = usePhoneLayout();
  const top = useMemo(() => computeTopSamples(data.projects, data.fullProjects), [data]);
  return (
    <Card withBorder>
      <Stack gap="xs">
        <Group justify="space-between">
          <Title order={2} size="h4">
            {phone ? 'Top Samples' : 'Top 10 Most-Used Samples'}
          </Title>
          <Badge variant="light">{top.length} sounds</Badge>
        </Group>
        <Text size="sm">
          Sounds that appear in the most projects in your library. Custom uploads count too.
        </Text>
        {top.length === 0 ? (
          <Text size="sm">No samples found yet.</Text>
        ) : (
          <CountsChartOrTable
            horizontal
            height={Math.max(160, top.length * 32)}
            labelHead="Sound"
            chartLabel="Most-used samples by number of projects"
            rows={top.map((s) => ({ label: s.displayName, value: s.projectCount }))}
          />
        )}
      </Stack>
    </Card>
  );
}

export function SoundUsageTab({ data }: { data: InsightsData }) {
  const navigate = useNavigate();
  const fileManager = fileManagerRoute.to();
  const unused = useMemo(() => computeUnusedFactorySounds(data.projects), [data]);
  const custom = useMemo(() => computeCustomSampleUsage(data.fullProjects), [data]);
  const identity = useMemo(() => computeLibraryIdentity(data.projects), [data]);
  const reuse = reuseRatio(identity);
  return (
    <Stack>
      <TopSamplesCard data={data} />
      <Card withBorder>
        <Stack gap="xs">
          <Title order={2} size="h4">
            Unused Factory Samples
          </Title>
          <Text size="sm">
            You haven&apos;t touched {unused.length} of {FACTORY_SOUND_IDS.length} factory sounds.
            {isDesktopHost() && ' There is a lot in there waiting for you.'}
          </Text>
          {fileManager && (
            <Button variant="light" w="fit-content" onClick={() => void navigate(fileManager)}>
              Explore Factory Sounds
            </Button>
          )}
        </Stack>
      </Card>
      <Card withBorder>
        <Stack gap="xs">
          <Group justify="space-between">
            <Title order={2} size="h4">
              Custom Samples
            </Title>
            <Badge variant="light">{custom.length} custom samples</Badge>
          </Group>
          <Text size="sm">Your own uploads bundled with projects in the library.</Text>
          {custom.length === 0 ? (
            <Text size="sm">No custom samples in the library yet.</Text>
          ) : (
            <CountTable
              head="Sample"
              rows={custom.map((s) => ({ label: s.displayName, value: s.projectCount }))}
            />
          )}
        </Stack>
      </Card>
      <Card withBorder>
        <Stack gap="xs">
          <Title order={2} size="h4">
            Library Identity
          </Title>
          <Text size="sm">
            Sounds that show up in two or more projects define your library&apos;s character.
            Everything else is a one-off.
          </Text>
          <Group gap="lg">
            <Stat label="Defining sounds" value={String(identity.definingSounds.length)} />
            <Stat label="One-offs" value={String(identity.oneOffs.length)} />
            <Stat label="Reuse ratio" value={percentText(reuse)} />
            <Stat label="Custom samples" value={String(custom.length)} />
          </Group>
          <Text size="sm">{reuseRatioReading(reuse)}</Text>
        </Stack>
      </Card>
    </Stack>
  );
}
