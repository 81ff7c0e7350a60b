// The Mixing tab (median fader and send per group) and the FX Habits tab (effect types and
// the effect behind each group's send).
import { Badge, Box, Card, SimpleGrid, Stack, Table, Text, Title } from '@mantine/core';
import { useMemo } from 'react';
import type { InsightsData } from '../loadInsights';
import {
  computeFxFingerprint,
  computeMixShape,
  fxFingerprintReadout,
  mixShapeReadout,
} from '../mixAndFx';
import { percentText, usePhoneLayout } from './insightsLayout';

const FIRM_MIX_PROJECTS = 8;
const FIRM_FX_PROJECTS = 5;

export function MixingTab({ data }: { data: InsightsData }) {
  const phone = usePhoneLayout();
  const shape = useMemo(() => computeMixShape(data.decoded), [data]);
  const barHeight = phone ? 120 : 210;
  if (shape.totalProjects < FIRM_MIX_PROJECTS)
    return (
      <Card withBorder>
        <Stack gap="xs">
          <Text>{mixShapeReadout(shape)}</Text>
          <Badge variant="light">{shape.totalProjects} projects analysed so far</Badge>
        </Stack>
      </Card>
    );
  return (
    <Card withBorder>
      <Stack>
        <Text>{mixShapeReadout(shape)}</Text>
        <SimpleGrid cols={4}>
          {shape.groups.map((g) => (
            <Stack key={g.group} gap={4} align="center">
              <Box
                h={barHeight}
                w={36}
                style={{
                  display: 'flex',
                  alignItems: 'flex-end',
                  background: 'var(--mantine-color-default-hover)',
                  borderRadius: 4,
                }}
                role="img"
                aria-label={`Group ${g.group.toUpperCase()} median fader ${percentText(g.faderMedian)}`}
              >
                <Box
                  w="100%"
                  h={g.faderMedian * barHeight}
                  style={{ background: 'var(--mantine-primary-color-filled)', borderRadius: 4 }}
                />
              </Box>
              <Text fw={700}>{g.group.toUpperCase()}</Text>
              <Text size="sm">{percentText(g.faderMedian)}</Text>
              <Text size="xs" c="dimmed">
                median fader
              </Text>
              <Text size="xs">IQR ±{percentText(g.faderIqr / 2)}</Text>
              <Text size="xs">send {percentText(g.sendMedian)}</Text>
            </Stack>
          ))}
        </SimpleGrid>
      </Stack>
    </Card>
  );
}

export function FxHabitsTab({ data }: { data: InsightsData }) {
  const fingerprint = useMemo(() => computeFxFingerprint(data.decoded), [data]);
  const readout = fxFingerprintReadout(fingerprint);
  if (fingerprint.totalProjects < FIRM_FX_PROJECTS)
    return (
      <Card withBorder>
        <Stack gap="xs">
          <Text>{readout}</Text>
          <Badge variant="light">
            Fingerprint forming · {fingerprint.totalProjects} projects with FX
          </Badge>
        </Stack>
      </Card>
    );
  const used = fingerprint.byType.filter((t) => t.projectCount > 0).slice(0, 4);
  return (
    <Stack>
      <Card withBorder>
        <Stack gap="xs">
          <Text>{readout}</Text>
          <SimpleGrid cols={{ base: 2, md: 4 }}>
            {used.map((t) => (
              <Card key={t.effectType} withBorder padding="sm">
                <Text fw={700}>{t.name}</Text>
                <Text size="xl" fw={700}>
                  {percentText(t.share)}
                </Text>
                <Text size="xs">
                  on {t.projectCount} of {fingerprint.totalProjects} projects
                </Text>
              </Card>
            ))}
          </SimpleGrid>
        </Stack>
      </Card>
      <Card withBorder>
        <Title order={2} size="h4" mb="xs">
          Per-group breakdown
        </Title>
        <Table>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Group</Table.Th>
              <Table.Th>Top effect</Table.Th>
              <Table.Th>Send</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {fingerprint.byGroup.map((g) => (
              <Table.Tr key={g.group}>
                <Table.Td>{g.group.toUpperCase()}</Table.Td>
                <Table.Td>{g.topEffectName}</Table.Td>
                <Table.Td>send avg {percentText(g.averageSend)}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      </Card>
    </Stack>
  );
}
