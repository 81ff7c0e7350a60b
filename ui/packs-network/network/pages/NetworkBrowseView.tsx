// The sharing page: browse and search the service's items, preview them, open one, sign
// in, and publish the sample editor's patch.
import {
  Alert,
  Button,
  Group,
  Loader,
  Select,
  SimpleGrid,
  Stack,
  Text,
  TextInput,
} from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useContextualHelp } from '../../../core';
import { abortWith } from '../answerDeadline';
import { getNetworkClient } from '../networkInstance';
import type { NetworkItemCard } from '../networkTypes';
import { subscribePendingNetworkLink, takePendingNetworkLink } from '../pendingLink';
import { NetworkItemCardView } from './NetworkItemCardView';
import { NetworkItemModal } from './NetworkItemModal';
import { PublishPatchDialog } from './PublishPatchDialog';
import { SignInHeader } from './SignInHeader';
import {
  BROWSE_DEVICE_OPTIONS,
  BROWSE_PAGE_SIZE,
  BROWSE_SORT_OPTIONS,
  SEARCH_DEBOUNCE_MS,
  browseErrorText,
  canLoadMore,
  listCutText,
  nextLimit,
} from './sharingModel';
import { getEditorBridge, openInBrowser, serviceAddress, trackSharing } from './sharingServices';

type LoadStatus = { kind: 'loading' } | { kind: 'ready' } | { kind: 'error'; message: string };

const HELP_TEXT =
  'Browse community patches, presets and samples for your EP. Filter by device, preview inline, and open an item on the web. Sign-in and one-click import are coming next.';

export function NetworkBrowseView() {
  const { showHelp, clearHelp } = useContextualHelp();
  const [query, setQuery] = useState('');
  const [device, setDevice] = useState('');
  const [sort, setSort] = useState('popular');
  const [limit, setLimit] = useState(BROWSE_PAGE_SIZE);
  const [results, setResults] = useState<NetworkItemCard[]>([]);
  const [cutNote, setCutNote] = useState<string | null>(null);
  const [status, setStatus] = useState<LoadStatus>({ kind: 'loading' });
  const [more, setMore] = useState(false);
  const [playing, setPlaying] = useState<string | null>(null);
  const [openSlug, setOpenSlug] = useState<string | null>(null);
  const [publishOpen, setPublishOpen] = useState(false);
  const request = useRef(0);
  // The running load's stop: a newer load, Cancel and leaving the page end its wait.
  const running = useRef<AbortController | null>(null);
  const player = useRef<HTMLAudioElement>(null);
  const editor = getEditorBridge();

  useEffect(() => {
    showHelp('Velloran Network', HELP_TEXT);
    return clearHelp;
  }, [showHelp, clearHelp]);

  const load = useCallback(async () => {
    const mine = ++request.current;
    if (running.current) abortWith(running.current);
    const stop = new AbortController();
    running.current = stop;
    setStatus({ kind: 'loading' });
    const q = query.trim();
    try {
      const client = getNetworkClient();
      const found = q
        ? await client.search(q, stop.signal)
        : await client.browse({ device: device || undefined, sort, limit }, stop.signal);
      if (mine !== request.current) return;
      setResults(found.results);
      setCutNote(listCutText(found.sent, found.results.length, q ? null : limit));
      setMore(canLoadMore(q, found.results.length, limit));
      setStatus({ kind: 'ready' });
      trackSharing('velloran_browse', {
        ...(q ? { q } : {}),
        ...(device ? { device } : {}),
        sort,
        count: found.results.length,
      });
    } catch (error) {
      if (mine !== request.current) return;
      setStatus({ kind: 'error', message: browseErrorText(error, serviceAddress()) });
    } finally {
      if (running.current === stop) running.current = null;
    }
  }, [query, device, sort, limit]);
  const cancelLoad = () => running.current && abortWith(running.current);
  useEffect(() => () => void (running.current && abortWith(running.current)), []);

  useEffect(() => {
    const wait = setTimeout(() => void load(), query.trim() ? SEARCH_DEBOUNCE_MS : 0);
    return () => clearTimeout(wait);
  }, [load, query]);

  // Item links handed over by the app shell.
  useEffect(() => {
    const open = () => {
      const link = takePendingNetworkLink();
      if (link) setOpenSlug(link.ref);
    };
    void Promise.resolve().then(open);
    return subscribePendingNetworkLink(open);
  }, []);

  const togglePreview = (card: NetworkItemCard) => {
    const audio = player.current;
    if (!audio) return;
    if (playing === card.id) {
      audio.pause();
      return;
    }
    audio.src = getNetworkClient().previewUrl(card.id);
    setPlaying(card.id);
    audio.play().catch(() => setPlaying(null));
  };

  const searching = query.trim() !== '';
  const viewOnWeb = (slug: string) => {
    trackSharing('velloran_view_on_web', { slug });
    openInBrowser(getNetworkClient().webUrl(slug));
  };

  return (
    <Stack gap="md" p="md">
      <SignInHeader onPublish={editor ? () => setPublishOpen(true) : null} />
      <Group align="flex-end" gap="sm" wrap="wrap">
        <TextInput
          label="Search"
          placeholder="Search patches, presets, samples…"
          style={{ flex: 1, minWidth: 220 }}
          value={query}
          onChange={(e) => {
            setQuery(e.currentTarget.value);
            setLimit(BROWSE_PAGE_SIZE);
          }}
        />
        <Select
          label="Device"
          data={BROWSE_DEVICE_OPTIONS.map((o) => ({ ...o }))}
          value={device}
          allowDeselect={false}
          disabled={searching}
          onChange={(value) => {
            setDevice(value ?? '');
            setLimit(BROWSE_PAGE_SIZE);
          }}
        />
        <Select
          label="Sort"
          data={BROWSE_SORT_OPTIONS.map((o) => ({ ...o }))}
          value={sort}
          allowDeselect={false}
          disabled={searching}
          onChange={(value) => {
            setSort(value ?? 'popular');
            setLimit(BROWSE_PAGE_SIZE);
          }}
        />
      </Group>
      {status.kind === 'error' ? (
        <Alert color="red" title="Couldn't load">
          <Stack gap="xs" align="flex-start">
            <Text size="sm">{status.message}</Text>
            {/* filled: an outlined button's edge is lost on the alert's tint in every theme */}
            <Button size="xs" color="red.8" onClick={() => void load()}>
              Retry
            </Button>
          </Stack>
        </Alert>
      ) : status.kind === 'loading' && results.length === 0 ? (
        <Waiting onCancel={cancelLoad} />
      ) : status.kind === 'ready' && results.length === 0 ? (
        <Text c="dimmed">No results. Try a different search or device.</Text>
      ) : (
        <>
          {status.kind === 'loading' && <Waiting onCancel={cancelLoad} />}
          {cutNote && status.kind === 'ready' && (
            <Text size="sm" c="dimmed" role="status">
              {cutNote}
            </Text>
          )}
          <SimpleGrid
            cols={{ base: 1, xs: 2, md: 3, xl: 4 }}
            spacing="md"
            aria-busy={status.kind === 'loading'}
          >
            {results.map((card) => (
              <NetworkItemCardView
                key={card.id}
                card={card}
                coverUrl={card.cover_key ? getNetworkClient().coverUrl(card.id) : null}
                playing={playing === card.id}
                onTogglePlay={() => togglePreview(card)}
                onViewWeb={() => viewOnWeb(card.slug)}
                onSelect={() => setOpenSlug(card.slug)}
              />
            ))}
          </SimpleGrid>
          {more && (
            <Group justify="center">
              <Button
                variant="default"
                loading={status.kind === 'loading'}
                onClick={() => setLimit(nextLimit(limit))}
              >
                Load more
              </Button>
            </Group>
          )}
        </>
      )}
      <audio
        ref={player}
        hidden
        onPause={() => setPlaying(null)}
        onEnded={() => setPlaying(null)}
      />
      <NetworkItemModal slug={openSlug} onClose={() => setOpenSlug(null)} />
      {editor && (
        <PublishPatchDialog
          opened={publishOpen}
          onClose={() => setPublishOpen(false)}
          editor={editor}
        />
      )}
    </Stack>
  );
}

// A load on its way: what the page waits for, and the way to stop waiting.
function Waiting({ onCancel }: { onCancel(): void }) {
  return (
    <Group justify="center" p="md" gap="sm">
      <Loader size="sm" aria-label="Loading items" />
      <Text size="sm">Waiting for {serviceAddress()}…</Text>
      <Button size="xs" variant="default" onClick={onCancel}>
        Cancel
      </Button>
    </Group>
  );
}
