// The content of each recap card, drawn the same on screen (numbers counting up) and in the
// exported image (numbers final).
import { Badge, Group, Stack, Text, Title } from '@mantine/core';
import { useEffect, useState, type ReactNode } from 'react';
import { percent } from '../insightsInputs';
import { soundDnaReadout } from '../soundUsage';
import { tightestBeatReadout } from '../personality';
import { PersonalityBars, PersonalityPlot } from '../view/PersonalityTab';
import { usePhoneLayout } from '../view/insightsLayout';
import { dnaIsForming, pairsText, type Recap, type RecapCardName } from './recapModel';

const COUNT_UP_MS = 900;

/** A number that counts up from 0 when `animate`, else shows its value at once. */
function CountUp({
  value,
  animate,
  suffix = '',
}: {
  value: number;
  animate: boolean;
  suffix?: string;
}) {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (!animate) return;
    let frame = 0;
    const start = performance.now();
    const tick = (t: number) => {
      const progress = Math.min(1, Math.max(0, (t - start) / COUNT_UP_MS));
      setShown(Math.round(value * progress));
      if (progress < 1) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [value, animate]);
  return (
    <>
      {animate ? shown : value}
      {suffix}
    </>
  );
}

function Big({ children }: { children: ReactNode }) {
  return (
    <Text fz={40} fw={800} lh={1.1}>
      {children}
    </Text>
  );
}

function Figure({ label, value, animate }: { label: string; value: number; animate: boolean }) {
  return (
    <Stack gap={0} align="center">
      <Big>
        <CountUp value={value} animate={animate} />
      </Big>
      <Text size="sm" c="dimmed">
        {label}
      </Text>
    </Stack>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return (
    <Text size="sm" fw={700} c="dimmed">
      {children}
    </Text>
  );
}

export function RecapCardBody({
  name,
  recap,
  animate,
}: {
  name: RecapCardName;
  recap: Recap;
  animate: boolean;
}) {
  const phone = usePhoneLayout();
  const year = recap.window.year;
  switch (name) {
    case 'Cover':
      return (
        <Stack align="center" gap="xs" ta="center">
          <Title order={2}>Your Year in Beats</Title>
          <Big>{recap.lifetime ? 'Lifetime' : year}</Big>
          <Text>
            {recap.lifetime
              ? 'Not enough activity this year yet, so this is the lifetime view instead.'
              : 'The year your library worked through, in numbers.'}
          </Text>
          <Text size="xs" c="dimmed">
            Computed on your device. The share PNG only contains what you see in the app.
          </Text>
        </Stack>
      );
    case 'Count':
      return (
        <Stack align="center" gap="md" ta="center">
          <Heading>{recap.lifetime ? 'Your library so far' : `You made things in ${year}`}</Heading>
          <Group gap="xl" justify="center">
            <Figure label="Projects" value={recap.stats.projectsAdded} animate={animate} />
            <Figure label="Samples" value={recap.sampleCount} animate={animate} />
            <Figure label="Active days" value={recap.stats.activeDays} animate={animate} />
          </Group>
          <Text size="sm">The numbers do not tell the whole story. They tell enough of it.</Text>
        </Stack>
      );
    case 'Sound DNA': {
      const names = recap.dna.dnaSet.map((e) => e.displayName).slice(0, phone ? 5 : 8);
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Sound DNA</Heading>
          <Title order={3}>
            {dnaIsForming(recap.dna) ? (
              'Signature palette forming'
            ) : (
              <>
                {recap.dna.dnaSet.length} samples define{' '}
                <CountUp value={percent(recap.dna.coverage)} animate={animate} suffix="%" /> of your
                work
              </>
            )}
          </Title>
          <Text size="sm">{soundDnaReadout(recap.dna)}</Text>
          <Group gap={4} justify="center">
            {names.map((n, i) => (
              <Badge key={`${n}-${i}`} variant="light">
                {n}
              </Badge>
            ))}
          </Group>
        </Stack>
      );
    }
    case 'Top FX':
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Most-reached effect</Heading>
          <Big>{recap.topEffect?.name ?? 'No FX bus data'}</Big>
          <Text size="sm">
            {recap.topEffect?.copy ??
              'Looks like the FX bus stayed dry this year. The raw signal carried the work.'}
          </Text>
        </Stack>
      );
    case 'Tightest Beat':
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Tightest beat</Heading>
          <Big>
            {recap.tightest ? (
              <CountUp
                value={percent(recap.tightest.lockScore)}
                animate={animate}
                suffix="% locked"
              />
            ) : (
              'No beat data yet'
            )}
          </Big>
          <Text size="sm">{tightestBeatReadout(recap.tightest)}</Text>
          {recap.tightest && (
            <Text size="xs" c="dimmed">
              {recap.tightest.projectName} · {recap.tightest.noteCount} notes analysed
            </Text>
          )}
        </Stack>
      );
    case 'Personality':
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Producer Personality</Heading>
          <Title order={3}>
            {recap.personalityFirm ? recap.personality.archetypeName : 'Still forming'}
          </Title>
          <PersonalityPlot
            dimensions={recap.personality.dimensions}
            firm={recap.personalityFirm}
            withLabels={false}
          />
          <Text size="sm">
            {recap.personalityFirm
              ? recap.personality.characterRead
              : 'Your style is still forming — make a few more projects to firm up your personality.'}
          </Text>
          <Stack w="100%" maw={320}>
            <PersonalityBars dimensions={recap.personality.dimensions} />
          </Stack>
        </Stack>
      );
    case 'Dead Zones':
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Dead zones</Heading>
          {recap.deadZones.length === 0 ? (
            <>
              <Title order={3}>Every group co-occurs with every other</Title>
              <Text size="sm">No dead zones in your work this year. You blend all four buses.</Text>
            </>
          ) : (
            <>
              <Title order={3}>Group pairs you never blend</Title>
              <Text size="sm">
                {pairsText(recap.deadZones.length)} of groups that never share a project. Something
                to try next year, or a sign of strong genre lanes.
              </Text>
              <Group gap={4} justify="center">
                {recap.deadZones.map((z) => (
                  <Badge key={z.pair.join('')} variant="light">
                    {z.pair[0].toUpperCase()} ✕ {z.pair[1].toUpperCase()}
                  </Badge>
                ))}
              </Group>
            </>
          )}
        </Stack>
      );
    case 'Year over Year': {
      const { current, previous, copy } = recap.yearOverYear;
      return (
        <Stack align="center" gap="sm" ta="center">
          <Heading>Year over year</Heading>
          <Title order={3}>
            {current.year} vs {previous.year}
          </Title>
          <Group gap="xl" justify="center">
            <Figure label="this year" value={current.projectCount} animate={animate} />
            <Figure label="last year" value={previous.projectCount} animate={animate} />
          </Group>
          <Text size="sm">{copy}</Text>
        </Stack>
      );
    }
  }
}
