// "Your Year in Beats": a full-screen stack of recap cards, each shareable, after a short intro.
import { Box, Button, Modal, Stack, Text, Title } from '@mantine/core';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { APP_URLS, logEvent, type InsightsEvent } from '../../../core';
import type {
  DecodedInsightsProject,
  InsightsFullProject,
  InsightsProjectSummary,
} from '../insightsInputs';
import { RecapCardBody } from './RecapCards';
import { buildRecap, CLOSING_CAPTION, RECAP_CARD_NAMES, type Recap } from './recapModel';
import { ShareableCard } from './ShareableCard';

const INTRO_MS = 800;
const COPIED_MS = 2000;

export interface WrappedModalProps {
  opened: boolean;
  onClose: () => void;
  metadata: readonly InsightsProjectSummary[];
  fullProjects: readonly InsightsFullProject[];
  decodedProjects: readonly DecodedInsightsProject[];
  events: readonly InsightsEvent[];
}

const ignore = () => undefined;

/** Logs each card once per opening, the first time at least half of it is on screen. */
function useCardViews(root: HTMLElement | null) {
  useEffect(() => {
    if (!root || typeof IntersectionObserver === 'undefined') return;
    const seen = new Set<number>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const index = Number((entry.target as HTMLElement).dataset.cardIndex);
          if (!entry.isIntersecting || seen.has(index)) continue;
          seen.add(index);
          void logEvent('wrapped_card_viewed', { cardIndex: index }).catch(ignore);
        }
      },
      { root, threshold: 0.5 },
    );
    root.querySelectorAll('[data-card-index]').forEach((el) => observer.observe(el));
    return () => observer.disconnect();
  }, [root]);
}

function CardSection({ index, children }: { index: number; children: ReactNode }) {
  return (
    <Box
      data-card-index={index}
      style={{
        minHeight: '100%',
        scrollSnapAlign: 'start',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 'var(--mantine-spacing-xl)',
      }}
    >
      <Box maw={560} w="100%">
        {children}
      </Box>
    </Box>
  );
}

function ClosingCard() {
  const [copied, setCopied] = useState(false);
  const address = APP_URLS.marketing.product;
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(
        address ? `${CLOSING_CAPTION}\n${address}` : CLOSING_CAPTION,
      );
      setCopied(true);
      void logEvent('share_card_exported', { cardName: 'share', aspectRatio: '1:1' }).catch(ignore);
    } catch {
      // The button keeps its label; nothing was copied.
    }
  };
  return (
    <Stack align="center" ta="center" gap="sm">
      <Title order={2}>That is the year</Title>
      <Text fw={700}>See you next year</Text>
      <Text size="sm">
        Insights stays on this device. Nothing about your projects, your sounds or your listening
        habits is ever sent anywhere.
      </Text>
      {address && <Text size="sm">{address.replace(/^[a-z]+:\/\//i, '')}</Text>}
      <Button variant="light" onClick={() => void copy()}>
        {copied ? 'Copied' : 'Copy caption'}
      </Button>
    </Stack>
  );
}

function RecapStack({ recap }: { recap: Recap }) {
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  useCardViews(root);
  return (
    <Box
      ref={setRoot}
      data-testid="wrapped-cards"
      style={{ height: 'calc(100dvh - 70px)', overflowY: 'auto', scrollSnapType: 'y mandatory' }}
    >
      {RECAP_CARD_NAMES.map((name, index) => (
        <CardSection key={name} index={index}>
          <ShareableCard
            cardName={name}
            caption={recap.captions[name]}
            exportBody={<RecapCardBody name={name} recap={recap} animate={false} />}
          >
            <RecapCardBody name={name} recap={recap} animate />
          </ShareableCard>
        </CardSection>
      ))}
      <CardSection index={RECAP_CARD_NAMES.length}>
        <ClosingCard />
      </CardSection>
    </Box>
  );
}

export function WrappedModal({ opened, onClose, ...input }: WrappedModalProps) {
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      fullScreen
      title="Your Year in Beats"
      closeButtonProps={{ 'aria-label': 'Close Wrapped' }}
    >
      {opened && <WrappedContent {...input} />}
    </Modal>
  );
}

/** Mounted on each opening: logs it, shows the intro, then the cards as of that moment. */
function WrappedContent({
  metadata,
  fullProjects,
  decodedProjects,
  events,
}: Omit<WrappedModalProps, 'opened' | 'onClose'>) {
  const [intro, setIntro] = useState(true);
  const [openedAt] = useState(() => Date.now());
  useEffect(() => {
    void logEvent('wrapped_opened', {}).catch(ignore);
    const timer = setTimeout(() => setIntro(false), INTRO_MS);
    return () => clearTimeout(timer);
  }, []);
  const recap = useMemo(
    () => buildRecap({ metadata, fullProjects, decodedProjects, events }, openedAt),
    [metadata, fullProjects, decodedProjects, events, openedAt],
  );
  if (intro)
    return (
      <Stack align="center" justify="center" h="60vh" data-testid="wrapped-intro">
        <Title order={2}>Tamblewick</Title>
        <Text>Loading your year...</Text>
      </Stack>
    );
  return <RecapStack recap={recap} />;
}
