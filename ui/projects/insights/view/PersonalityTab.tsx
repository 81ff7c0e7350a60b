// The Personality tab and the pieces the recap card reuses: the crosshair with the user's
// dot and the four raw dimension bars.
import { Badge, Box, Card, Group, Progress, Stack, Text, Title } from '@mantine/core';
import { useMemo } from 'react';
import type { InsightsData } from '../loadInsights';
import {
  computeProducerPersonality,
  FIRM_PERSONALITY_PROJECTS,
  hasEnoughForPersonality,
  type PersonalityDimensions,
} from '../personality';
import { usePhoneLayout } from './insightsLayout';

export function PersonalityPlot({
  dimensions,
  firm,
  withLabels,
}: {
  dimensions: PersonalityDimensions;
  firm: boolean;
  withLabels: boolean;
}) {
  const corner = (text: string, place: Record<string, number>) => (
    <Text size="xs" c="dimmed" style={{ position: 'absolute', ...place }}>
      {text}
    </Text>
  );
  return (
    <Box
      role="img"
      aria-label={`Personality: wetness ${Math.round(dimensions.wetness * 100)}%, density ${Math.round(dimensions.density * 100)}%`}
      style={{
        position: 'relative',
        width: '100%',
        maxWidth: 280,
        aspectRatio: '1 / 1',
        border: '1px solid var(--mantine-color-default-border)',
        borderRadius: 8,
      }}
    >
      <Box
        style={{
          position: 'absolute',
          left: '50%',
          top: 0,
          bottom: 0,
          borderLeft: '1px dashed var(--mantine-color-default-border)',
        }}
      />
      <Box
        style={{
          position: 'absolute',
          top: '50%',
          left: 0,
          right: 0,
          borderTop: '1px dashed var(--mantine-color-default-border)',
        }}
      />
      {withLabels && (
        <>
          {corner('Beatmaker', { top: 4, left: 6 })}
          {corner('Maximalist', { top: 4, right: 6 })}
          {corner('Minimalist', { bottom: 4, left: 6 })}
          {corner('Texturalist', { bottom: 4, right: 6 })}
        </>
      )}
      <Box
        data-testid="personality-dot"
        style={{
          position: 'absolute',
          left: `${dimensions.wetness * 100}%`,
          top: `${(1 - dimensions.density) * 100}%`,
          width: 16,
          height: 16,
          marginLeft: -8,
          marginTop: -8,
          borderRadius: '50%',
          background: firm ? 'var(--mantine-primary-color-filled)' : 'var(--mantine-color-gray-6)',
          opacity: firm ? 1 : 0.5,
        }}
      />
    </Box>
  );
}

export function PersonalityBars({ dimensions }: { dimensions: PersonalityDimensions }) {
  const rows: Array<[string, number]> = [
    ['Balanced ↔ Single-Group', dimensions.groupConcentration],
    ['Tight ↔ Loose', dimensions.looseness],
    ['Dry ↔ Wet', dimensions.wetness],
    ['Sparse ↔ Dense', dimensions.density],
  ];
  return (
    <Stack gap={6}>
      {rows.map(([label, value]) => (
        <Stack key={label} gap={2}>
          <Text size="xs">{label}</Text>
          <Progress value={value * 100} aria-label={label} />
        </Stack>
      ))}
    </Stack>
  );
}

export function PersonalityTab({ data }: { data: InsightsData }) {
  const phone = usePhoneLayout();
  const personality = useMemo(() => computeProducerPersonality(data.decoded), [data]);
  const firm = hasEnoughForPersonality(data.decoded);
  const n = data.decoded.length;
  return (
    <Card withBorder>
      <Stack>
        <Group justify="space-between">
          <Stack gap={0}>
            <Title order={2} size="h4">
              Producer Personality
            </Title>
            <Text size="sm">Texture (dry ↔ wet) × Structure (sparse ↔ dense).</Text>
          </Stack>
          <Badge variant={firm ? 'filled' : 'light'}>
            {firm
              ? personality.archetypeName
              : phone
                ? `${n}/${FIRM_PERSONALITY_PROJECTS}`
                : `Building, ${n} of ${FIRM_PERSONALITY_PROJECTS} projects`}
          </Badge>
        </Group>
        <Text>
          {firm
            ? personality.characterRead
            : phone
              ? 'Make more projects to firm up your dot.'
              : 'Make a few more projects and your dot will firm up. Right now this is just a sketch of the outline.'}
        </Text>
        <PersonalityPlot dimensions={personality.dimensions} firm={firm} withLabels />
        <Title order={3} size="h5">
          Raw Inputs
        </Title>
        <PersonalityBars dimensions={personality.dimensions} />
      </Stack>
    </Card>
  );
}
