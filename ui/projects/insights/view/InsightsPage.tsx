// "/insights": statistics about the user's library, computed on this machine, in eight tabs,
// with the yearly recap one button away.
import {
  Alert,
  Badge,
  Button,
  Group,
  Modal,
  Skeleton,
  Stack,
  Tabs,
  Text,
  Title,
} from '@mantine/core';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { sessionLog, errorText, WarningAlert } from '../../../core';
import { isDesktopHost } from '../../../host';
import { loadInsightsData, type InsightsData } from '../loadInsights';
import { WrappedBanner, WRAPPED_DISMISSED_EVENT } from '../wrapped/WrappedBanner';
import { WrappedModal } from '../wrapped/WrappedModal';
import { usePhoneLayout } from './insightsLayout';
import { FxHabitsTab, MixingTab } from './MixAndFxTabs';
import { PersonalityTab } from './PersonalityTab';
import { SoundUsageTab } from './SoundUsageTab';
import { SummaryTab } from './SummaryTab';
import { TemporalTab } from './TemporalTab';
import { StructuralTab, TempoTab } from './TotalsAndTempoTabs';

export const INSIGHTS_SEEN_KEY = 'insights-seen';

type LoadState =
  | { phase: 'loading' }
  | { phase: 'error'; message: string }
  | { phase: 'empty' }
  | { phase: 'loaded'; data: InsightsData };

const TABS: Array<{
  value: string;
  label: string;
  render: (d: InsightsData, now: number) => ReactNode;
}> = [
  { value: 'summary', label: 'Summary', render: (d) => <SummaryTab data={d} /> },
  { value: 'sound-usage', label: 'Sound Usage', render: (d) => <SoundUsageTab data={d} /> },
  { value: 'mixing', label: 'Mixing', render: (d) => <MixingTab data={d} /> },
  { value: 'fx', label: 'FX Habits', render: (d) => <FxHabitsTab data={d} /> },
  { value: 'temporal', label: 'Temporal', render: (d, now) => <TemporalTab data={d} now={now} /> },
  { value: 'personality', label: 'Personality', render: (d) => <PersonalityTab data={d} /> },
  { value: 'structural', label: 'Structural', render: (d) => <StructuralTab data={d} /> },
  { value: 'tempo', label: 'Tempo', render: (d) => <TempoTab data={d} /> },
];

function readSeen(): boolean {
  try {
    return localStorage.getItem(INSIGHTS_SEEN_KEY) === '1';
  } catch {
    return true;
  }
}

function PrivacyDialog({ opened, onClose }: { opened: boolean; onClose: () => void }) {
  return (
    <Modal opened={opened} onClose={onClose} title="Insights is private" centered>
      <Stack>
        <Text size="sm">
          Every stat, every chart, every Wrapped card is computed right here on this machine.
          Nothing about your projects, your samples or your listening habits is ever sent anywhere.
          Local-only by design.
        </Text>
        <Text size="sm">You can clear your Insights history any time from Settings.</Text>
        <Group justify="flex-end">
          <Button onClick={onClose}>Got it</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function PrivacyBadge() {
  const phone = usePhoneLayout();
  return (
    <Group justify="center" data-tour="insights.privacy">
      <Badge variant="light" color="gray" size="lg" tt="none">
        {phone ? 'Local only.' : 'All analysis runs locally. Nothing leaves your device.'}
      </Badge>
    </Group>
  );
}

/** The records left out of every figure, named, so a count that looks short says why. */
function DamagedRecordsNote({ damaged }: { damaged: readonly string[] }) {
  return (
    <WarningAlert title="Some Projects Are Not Counted">
      <Stack gap={4}>
        {damaged.slice(0, 5).map((text) => (
          <Text size="sm" key={text}>
            {text}
          </Text>
        ))}
        {damaged.length > 5 && <Text size="sm">And {damaged.length - 5} more.</Text>}
      </Stack>
    </WarningAlert>
  );
}

function LoadedInsights({ data }: { data: InsightsData }) {
  const phone = usePhoneLayout();
  const [now] = useState(() => Date.now());
  const [recapOpen, setRecapOpen] = useState(false);
  const [privacyOpen, setPrivacyOpen] = useState(() => !readSeen());
  const [, redraw] = useState(0);
  useEffect(() => {
    const onDismiss = () => redraw((n) => n + 1);
    window.addEventListener(WRAPPED_DISMISSED_EVENT, onDismiss);
    return () => window.removeEventListener(WRAPPED_DISMISSED_EVENT, onDismiss);
  }, []);
  const acknowledge = () => {
    try {
      localStorage.setItem(INSIGHTS_SEEN_KEY, '1');
    } catch {
      // Without storage the note shows again next time; nothing else depends on it.
    }
    setPrivacyOpen(false);
  };
  const n = data.projects.length;
  return (
    <Stack>
      <WrappedBanner onOpenWrapped={() => setRecapOpen(true)} now={new Date()} />
      <Group justify="space-between" align="flex-start">
        <Stack gap={4}>
          <Title order={1}>Insights</Title>
          <Text size="sm">
            A look at what you have made across {n} project{n === 1 ? '' : 's'}.
            {isDesktopHost() && ' Everything here is computed locally and never leaves the app.'}
          </Text>
        </Stack>
        <Button data-tour="insights.wrapped" onClick={() => setRecapOpen(true)}>
          Open Wrapped
        </Button>
      </Group>
      {data.damaged.length > 0 && <DamagedRecordsNote damaged={data.damaged} />}
      <Tabs defaultValue="summary" keepMounted={false}>
        <Tabs.List data-tour="insights.tabs">
          {TABS.map((tab) => (
            <Tabs.Tab key={tab.value} value={tab.value} aria-label={tab.label}>
              {phone ? tab.label.slice(0, 1) : tab.label}
            </Tabs.Tab>
          ))}
        </Tabs.List>
        {TABS.map((tab) => (
          <Tabs.Panel key={tab.value} value={tab.value} pt="md">
            {tab.render(data, now)}
          </Tabs.Panel>
        ))}
      </Tabs>
      <PrivacyBadge />
      <PrivacyDialog opened={privacyOpen} onClose={acknowledge} />
      <WrappedModal
        opened={recapOpen}
        onClose={() => setRecapOpen(false)}
        metadata={data.projects}
        fullProjects={data.fullProjects}
        decodedProjects={data.decoded}
        events={data.events}
      />
    </Stack>
  );
}

export function InsightsView() {
  const navigate = useNavigate();
  const [state, setState] = useState<LoadState>({ phase: 'loading' });
  const load = useCallback(() => {
    loadInsightsData()
      .then((data) => setState(data ? { phase: 'loaded', data } : { phase: 'empty' }))
      .catch((error: unknown) => {
        const message = errorText(error);
        sessionLog('error', `[Insights] loadData failed: ${message}`);
        setState({ phase: 'error', message });
      });
  }, []);
  useEffect(load, [load]);

  if (state.phase === 'loading')
    return (
      <Stack aria-busy="true">
        <Title order={1}>Insights</Title>
        <Skeleton h={36} />
        <Skeleton h={180} />
        <Skeleton h={180} />
      </Stack>
    );
  if (state.phase === 'error')
    return (
      <Stack>
        <Title order={1}>Insights</Title>
        <Alert color="red" title="Could Not Load Insights">
          <Stack gap="xs">
            <Text size="sm">{state.message}</Text>
            <Button
              variant="light"
              color="red"
              w="fit-content"
              onClick={() => {
                setState({ phase: 'loading' });
                load();
              }}
            >
              Try Again
            </Button>
          </Stack>
        </Alert>
      </Stack>
    );
  if (state.phase === 'empty')
    return (
      <Stack align="center" py="xl" data-testid="insights-empty">
        <Title order={1}>Insights</Title>
        <Text>Nothing here yet. Import a project to start seeing your stats.</Text>
        {isDesktopHost() && (
          <Text size="sm">Stats here are computed locally, never sent anywhere.</Text>
        )}
        <Button onClick={() => void navigate('/project-library')}>Open Project Library</Button>
      </Stack>
    );
  return <LoadedInsights data={state.data} />;
}

export function InsightsPage() {
  return <InsightsView />;
}
