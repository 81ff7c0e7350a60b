// The Summary tab: Sound DNA, library identity and the most-used effect at a glance.
import { Badge, Card, Group, Progress, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { useMemo } from 'react';
import { isDesktopHost } from '../../../host';
import type { InsightsData } from '../loadInsights';
import { computeFxFingerprint, fxFingerprintReadout } from '../mixAndFx';
import {
  computeLibraryIdentity,
  computeSoundDna,
  libraryIdentityReading,
  reuseRatio,
  soundDnaReadout,
} from '../soundUsage';
import { percentText, usePhoneLayout } from './insightsLayout';

export function SoundDnaCard({ data }: { data: InsightsData }) {
  const phone = usePhoneLayout();
  const dna = useMemo(() => computeSoundDna(data.projects), [data]);
  const shown = phone ? 4 : 6;
  const names = dna.dnaSet.map((entry) => entry.displayName);
  return (
    <Card withBorder>
      <Stack gap="xs">
        <Title order={2} size="h4">
          Sound DNA
        </Title>
        {dna.dnaSet.length > 0 && (
          <>
            <Text fw={600}>
              {dna.dnaSet.length} samples define {percentText(dna.coverage)} of your work.
            </Text>
            <Progress value={dna.coverage * 100} aria-label="Sound DNA coverage" />
          </>
        )}
        <Text size="sm">{soundDnaReadout(dna)}</Text>
        {dna.dnaSet.length > 0 && (
          <Group gap={4}>
            {names.slice(0, shown).map((name, i) => (
              <Badge key={`${name}-${i}`} variant="light">
                {name}
              </Badge>
            ))}
            {names.length > shown && <Badge variant="outline">+{names.length - shown}</Badge>}
          </Group>
        )}
      </Stack>
    </Card>
  );
}

function LibraryIdentityCard({ data }: { data: InsightsData }) {
  const identity = useMemo(() => computeLibraryIdentity(data.projects), [data]);
  const reuse = reuseRatio(identity);
  return (
    <Card withBorder>
      <Stack gap="xs">
        <Title order={2} size="h4">
          Library Identity
        </Title>
        <Group gap="lg">
          <Stat label="Defining" value={String(identity.definingSounds.length)} />
          <Stat label="One-offs" value={String(identity.oneOffs.length)} />
          <Stat label="Reuse" value={percentText(reuse)} />
        </Group>
        <Text size="sm">{libraryIdentityReading(reuse)}</Text>
      </Stack>
    </Card>
  );
}

export function Stat({ label, value }: { label: string; value: string }) {
  return (
    <Stack gap={0}>
      <Text size="xl" fw={700}>
        {value}
      </Text>
      <Text size="xs" c="dimmed">
        {label}
      </Text>
    </Stack>
  );
}

function EffectCard({ data }: { data: InsightsData }) {
  const fingerprint = useMemo(() => computeFxFingerprint(data.decoded), [data]);
  const top = fingerprint.byType[0];
  const hasData = fingerprint.totalProjects > 0 && top && top.projectCount > 0;
  return (
    <Card withBorder>
      <Stack gap="xs">
        <Title order={2} size="h4">
          Most-used effect
        </Title>
        {hasData ? (
          <>
            <Text fw={600}>{top.name}</Text>
            <Text size="sm">{fxFingerprintReadout(fingerprint)}</Text>
            <Group gap={4}>
              {fingerprint.byGroup
                .filter((g) => g.topEffectType !== null && g.averageSend > 0)
                .map((g) => (
                  <Badge key={g.group} variant="light">
                    {g.group.toUpperCase()}: {g.topEffectName}
                  </Badge>
                ))}
            </Group>
          </>
        ) : (
          <Text size="sm">
            No FX bus data yet. Once a few projects have an effect dialled in this lights up.
          </Text>
        )}
      </Stack>
    </Card>
  );
}

export function SummaryTab({ data }: { data: InsightsData }) {
  return (
    <SimpleGrid cols={{ base: 1, md: 2 }}>
      <SoundDnaCard data={data} />
      <LibraryIdentityCard data={data} />
      <EffectCard data={data} />
      {isDesktopHost() && (
        <Card withBorder style={{ borderStyle: 'dashed' }}>
          <Stack gap="xs">
            <Title order={2} size="h4">
              More to explore
            </Title>
            <Text size="sm">
              Producer Personality, Temporal Heatmap and Mixing Patterns sit further down the tab
              strip. The Wrapped overlay is just a button click away once you have enough activity
              in the year.
            </Text>
          </Stack>
        </Card>
      )}
    </SimpleGrid>
  );
}
