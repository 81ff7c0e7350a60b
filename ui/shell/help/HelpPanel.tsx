// The guide sidebar's content: the help of the control under the pointer, free sample
// sites on the sample editor page, and the documentation links.
import {
  ActionIcon,
  Anchor,
  Button,
  Divider,
  Group,
  Stack,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import type { ReactNode } from 'react';
import { useLocation } from 'react-router';
import { openLink } from '../analytics/WelcomeDialog';
import { helpLinkAddresses } from './helpLinks';
import { HelpHover, useHelpContent } from '../../core/widgets/ContextualHelp';
import { getTourForRoute } from './tours';
import { useTours } from './TourProvider';

const site = (name: string, tooltip: string, env: string) => ({
  name,
  tooltip,
  url: String(import.meta.env[env] ?? ''),
});

const ALL_SAMPLE_SITES = [
  {
    category: 'Instruments & Multisamples',
    sites: [
      site(
        'Pianobook',
        'Community-sampled real instruments. High quality, often with raw WAVs available. Great for building multisamples.',
        'VITE_SITE_PIANOBOOK',
      ),
      site(
        'Philharmonia Orchestra',
        'Individual orchestral instrument samples recorded by the Philharmonia Orchestra. Free to use under CC-BY-SA.',
        'VITE_SITE_PHILHARMONIA',
      ),
      site(
        'SampleFocus',
        'Free, curated one-shots and loops. Clean interface, easy to browse by instrument or genre. No subscription needed.',
        'VITE_SITE_SAMPLEFOCUS',
      ),
    ],
  },
  {
    category: 'General Sound Libraries',
    sites: [
      site(
        'Freesound',
        'Massive community-uploaded library of Creative Commons sounds. Quality varies, but the sheer variety is unbeatable.',
        'VITE_SITE_FREESOUND',
      ),
      site(
        'BBC Sound Effects',
        'Over 33,000 sound effects from the BBC archive. Free for personal, educational and research use.',
        'VITE_SITE_BBC',
      ),
      site(
        'SampleSwap',
        'Curated collection of free samples, loops and drum kits. Well organised and has been around for years.',
        'VITE_SITE_SAMPLESWAP',
      ),
    ],
  },
  {
    category: 'Loops & One-Shots',
    sites: [
      site(
        'Looperman',
        'Community-uploaded loops, one-shots and acapellas. Free to use, quality varies. Good for finding raw material.',
        'VITE_SITE_LOOPERMAN',
      ),
      site(
        String(import.meta.env.VITE_SITE_ARCHIVE_LABEL ?? 'Public audio archive'),
        'Huge public domain and CC audio archive. Field recordings, music, speeches. A goldmine for the adventurous.',
        'VITE_SITE_ARCHIVE',
      ),
      site(
        'NASA Sound Library',
        'Space mission audio, rocket launches, planetary data sonifications. Public domain. Unique textures for sound design.',
        'VITE_SITE_NASA',
      ),
    ],
  },
];

// Sites without an address in this build are left out, and so is an empty category.
export const FREE_SAMPLE_SITES = ALL_SAMPLE_SITES.map((c) => ({
  ...c,
  sites: c.sites.filter((s) => s.url),
})).filter((c) => c.sites.length > 0);

export function HelpPanel() {
  const help = useHelpContent();
  const { pathname } = useLocation();
  if (help) {
    return (
      <Stack gap={4} data-testid="help-panel">
        <Text fw={600}>{help.title}</Text>
        <Text size="sm" c="dimmed" style={{ whiteSpace: 'pre-line' }}>
          {help.description}
        </Text>
      </Stack>
    );
  }
  if (pathname === '/sample-editor') {
    return (
      <Stack gap="xs" data-testid="help-panel">
        <Text fw={600}>Finding Samples</Text>
        <Text size="sm">
          Looking for sounds to use? These free resources are a great place to start.
        </Text>
        {FREE_SAMPLE_SITES.map((c) => (
          <Stack gap={2} key={c.category}>
            <Text size="xs" fw={600} tt="uppercase">
              {c.category}
            </Text>
            {c.sites.map((s) => (
              <Tooltip
                key={s.name}
                label={s.tooltip}
                position="left"
                openDelay={300}
                multiline
                w={240}
              >
                <Anchor component="button" type="button" size="sm" onClick={() => openLink(s.url)}>
                  {s.name}
                </Anchor>
              </Tooltip>
            ))}
          </Stack>
        ))}
        <Text size="xs" c="dimmed">
          Hover over any link for more info, or hover over controls above for contextual help.
        </Text>
      </Stack>
    );
  }
  return (
    <Text size="sm" c="dimmed" data-testid="help-panel">
      Hover over any tool or component to see helpful information here.
    </Text>
  );
}

// Only links the build has an address for are shown; with none, nothing is.
export function HelpLinks() {
  const { docs, videos } = helpLinkAddresses();
  if (!docs && !videos) return null;
  return (
    <>
      <Divider />
      <Group gap="xs" data-tour="welcome.guide-links">
        {docs && (
          <HelpHover
            title="Documentation"
            text="Official documentation for Tamblewick with guides, tutorials and reference material."
          >
            <ActionIcon variant="light" aria-label="Documentation" onClick={() => openLink(docs)}>
              ?
            </ActionIcon>
          </HelpHover>
        )}
        {videos && (
          <HelpHover
            title="Video Tutorials"
            text="Watch video tutorials on YouTube covering features, workflows and tips for using Tamblewick."
          >
            <ActionIcon
              variant="light"
              aria-label="Video Tutorials"
              onClick={() => openLink(videos)}
            >
              ▶
            </ActionIcon>
          </HelpHover>
        )}
      </Group>
    </>
  );
}

export function TourThisToolButton() {
  const { pathname } = useLocation();
  const { startTour } = useTours();
  const tour = getTourForRoute(pathname);
  if (!tour) return null;
  return (
    <HelpHover
      title="Tour This Tool"
      text="Take a short guided tour of the main controls on this page."
    >
      <Tooltip label="Take a quick tour of this tool">
        <Button size="xs" variant="light" onClick={() => startTour(tour.id, { replay: true })}>
          Tour this tool
        </Button>
      </Tooltip>
    </HelpHover>
  );
}

/**
 * The guide column's heading, tour button and help. `controls` stand under the tour button,
 * above the help text: the help changes length as the pointer moves, so a control below it
 * would move away from under the pointer that hovers it.
 */
export function GuideContent({ controls }: { controls?: ReactNode }) {
  return (
    <>
      <Title order={2} size="h4">
        Guide
      </Title>
      <TourThisToolButton />
      {controls}
      <HelpPanel />
    </>
  );
}
