// One item of the sharing service: its details, where it works, and import into the editor.
import {
  Alert,
  Badge,
  Button,
  Group,
  Image,
  List,
  Loader,
  Modal,
  Progress,
  Stack,
  Text,
} from '@mantine/core';
import { useEffect, useState } from 'react';
import { useLatest } from '../../../core';
import { formatBytes, modelsNamed, type DeviceModelSpec } from '../../../device';
import { IMPORT_TARGET_DEVICE } from '../../convert/importConversion';
import { SharingTimeoutError } from '../answerDeadline';
import { isVelloranError, sharingFailureText } from '../networkErrors';
import { getNetworkClient } from '../networkInstance';
import type { NetworkItemAnswer } from '../networkTypes';
import type { NetworkImportState } from './networkImport';
import { compatibilityColour } from './sharingModel';
import { getEditorBridge, openInBrowser, serviceAddress, trackSharing } from './sharingServices';
import { useNetworkImport } from './useSharingActions';

// The models a multisample patch lands on whole, and those that keep one sample of it.
const takesWhole = (spec: DeviceModelSpec) => spec.patchFormat === 'tnge-multisample';
const whole = modelsNamed(takesWhole, 'or');
const flattened = modelsNamed((spec) => !takesWhole(spec), 'or');

export interface NetworkItemModalProps {
  slug: string | null;
  onClose(): void;
}

// The modal's content is keyed by the slug, so another item starts from a clean state and
// a late answer or import for the previous one lands nowhere.
export function NetworkItemModal({ slug, onClose }: NetworkItemModalProps) {
  const [title, setTitle] = useState<{ slug: string; text: string } | null>(null);
  return (
    <Modal
      opened={slug !== null}
      onClose={onClose}
      title={title && title.slug === slug ? title.text : 'Loading…'}
      size="lg"
    >
      {slug !== null && (
        <ItemDetails key={slug} slug={slug} onTitle={(text) => setTitle({ slug, text })} />
      )}
    </Modal>
  );
}

function ItemDetails({ slug, onTitle }: { slug: string; onTitle(text: string): void }) {
  const editor = getEditorBridge();
  const { importItem, confirmImport, reset, state } = useNetworkImport(editor);
  const [item, setItem] = useState<NetworkItemAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const titled = useLatest(onTitle);

  useEffect(() => {
    let live = true;
    const stop = new AbortController();
    getNetworkClient()
      .item(slug, stop.signal)
      .then(
        (found) => {
          if (!live) return;
          setItem(found);
          titled.current(found.title);
        },
        (failure: unknown) =>
          live &&
          setError(
            isVelloranError(failure)
              ? sharingFailureText(failure, '')
              : failure instanceof SharingTimeoutError
                ? failure.message
                : 'Could not load this item.',
          ),
      );
    return () => {
      live = false;
      stop.abort();
    };
  }, [slug, titled]);

  const lossy = item?.compatibility.some((c) => c.lossy) ?? false;
  const viewOnWeb = () => {
    if (!item) return;
    trackSharing('velloran_view_on_web', { slug: item.slug });
    openInBrowser(getNetworkClient().webUrl(item.slug));
  };

  return error ? (
    <Alert color="red" title="Couldn't load">
      {error}
    </Alert>
  ) : !item ? (
    <Group justify="center" p="lg">
      <Loader aria-label="Loading item" />
    </Group>
  ) : (
    <Stack gap="sm">
      <Cover item={item} />
      <Group gap="xs">
        <Badge>{item.type.name}</Badge>
        {item.sourceDevice.name && <Badge variant="light">{item.sourceDevice.name}</Badge>}
        {item.bpm !== undefined && item.bpm !== null && (
          <Badge variant="outline">{item.bpm} BPM</Badge>
        )}
        {item.musicalKey && <Badge variant="outline">{item.musicalKey}</Badge>}
      </Group>
      <Text size="sm">by {item.attribution}</Text>
      {item.description && <Text size="sm">{item.description}</Text>}
      <Text fw={600} size="sm">
        Works on
      </Text>
      <Group gap="xs">
        {item.compatibility.map((c, n) => (
          <Badge key={`${n}:${c.device}`} color={compatibilityColour(c.relation)} variant="light">
            {c.deviceName} · {c.relation}
            {c.lossy ? ' (lossy)' : ''}
          </Badge>
        ))}
      </Group>
      {item.compatibilitySent > item.compatibility.length && (
        <Text size="xs" c="dimmed">
          The sharing service listed {item.compatibilitySent} devices; only the first{' '}
          {item.compatibility.length} are shown.
        </Text>
      )}
      {lossy && (
        <Alert color="yellow">
          This was made with multiple sample zones. Importing onto an {flattened} keeps a single
          sample (the editor flattens it); on the {whole} it imports in full.
        </Alert>
      )}
      {state.kind === 'confirm' && (
        <Alert color="yellow" title="Converting loses some detail">
          <Text size="sm">
            This patch is converted to an {IMPORT_TARGET_DEVICE} multisample so the editor can open
            it. Some detail changes:
          </Text>
          <List size="sm" my="xs">
            {state.loss.entries.map((entry, n) => (
              <List.Item key={n}>{entry.detail}</List.Item>
            ))}
          </List>
          <Group gap="xs">
            <Button size="xs" onClick={() => void confirmImport()}>
              Import anyway
            </Button>
            <Button size="xs" variant="default" onClick={reset}>
              Cancel
            </Button>
          </Group>
        </Alert>
      )}
      {state.kind === 'importing' && <Downloading state={state} onCancel={reset} />}
      {state.kind === 'error' && (
        <Alert color="red" title="Import failed">
          {state.message}
        </Alert>
      )}
      {!editor && (
        <Text size="xs" c="dimmed">
          Importing into the sample editor is not available in this build yet; open the item on the
          web to download it.
        </Text>
      )}
      <Group justify="flex-end">
        <Button variant="default" onClick={viewOnWeb}>
          View on web
        </Button>
        {editor && (
          <Button
            loading={state.kind === 'importing'}
            disabled={state.kind === 'confirm'}
            onClick={() => void importItem(item)}
          >
            Import to editor
          </Button>
        )}
      </Group>
    </Stack>
  );
}

// The item's picture, when its address lies on the service's own origin; any other address
// (another site, a script or file address) is not loaded, and the modal says so.
function Cover({ item }: { item: NetworkItemAnswer }) {
  if (!item.cover?.url) return null;
  const src = getNetworkClient().imageUrl(item.cover.url);
  if (!src)
    return (
      <Text size="xs" c="dimmed">
        The cover is not shown: its address is not on {serviceAddress()}.
      </Text>
    );
  return <Image src={src} mah={200} fit="contain" alt={item.cover.alt || item.title} />;
}

// A download on its way: how much came, and the way to stop it.
function Downloading({
  state,
  onCancel,
}: {
  state: Extract<NetworkImportState, { kind: 'importing' }>;
  onCancel(): void;
}) {
  const { received, total } = state;
  const known = received !== undefined && total !== undefined && total > 0;
  return (
    <Stack gap={4}>
      <Group justify="space-between" gap="xs">
        <Text size="sm" role="status">
          {received === undefined
            ? `Waiting for ${serviceAddress()}…`
            : `Downloading… ${formatBytes(received)}${known ? ` of ${formatBytes(total)}` : ''}`}
        </Text>
        <Button size="xs" variant="default" onClick={onCancel}>
          Cancel import
        </Button>
      </Group>
      {known && (
        <Progress aria-label="Download progress" value={Math.min(100, (received / total) * 100)} />
      )}
    </Stack>
  );
}
