// Getting, choosing and removing splitter packs: the catalogue panel with its licence,
// download progress, importing a pack file from disk, and the list of installed packs.
import {
  Button,
  Checkbox,
  Group,
  Modal,
  Paper,
  Progress,
  Radio,
  Select,
  Stack,
  Text,
  Tooltip,
  ActionIcon,
} from '@mantine/core';
import { useState } from 'react';
import { isMobilePlatform } from '../core';
import { openDialog } from '../host';
import {
  classifyNetworkType,
  downloadConfirmationText,
  downloadConfirmedBefore,
  needsDownloadConfirmation,
  rememberDownloadConfirmed,
  type NetworkConnectionInfo,
} from './downloadConfirmation';
import { formatPackMegabytes, stemsModelLabel } from './naming';
import type { StemsCatalogueModel, StemsDownloadState, StemsModelEntry } from './types';

const acceptanceKey = (m: StemsCatalogueModel) =>
  `${m.id}:${m.sha256}:${m.licence.version}:${m.acceptanceVersion}`;

function optionSuffix(entry: StemsModelEntry): string {
  if (entry.state !== 'present') return '';
  return entry.matches_catalogue ? ' · Installed' : ' · Compatible Pack Installed';
}

function downloadLabel(entry: StemsModelEntry): string {
  if (entry.state === 'present')
    return entry.matches_catalogue ? 'Installed' : 'Replace With Download';
  return `Download ${entry.catalogue.label}`;
}

export function PackDownloadProgress(props: {
  received: number;
  total: number;
  onCancel(): void;
  disabled?: boolean;
}) {
  const total = Number.isFinite(props.total) && props.total >= 0 ? props.total : 0;
  const received = Number.isFinite(props.received)
    ? Math.min(Math.max(props.received, 0), total)
    : 0;
  return (
    <Stack gap="xs">
      <Text size="sm" aria-live="polite">
        Downloading {formatPackMegabytes(received)} of {formatPackMegabytes(total)}
      </Text>
      <Progress
        value={total === 0 ? 0 : (received / total) * 100}
        aria-label="Pack download progress"
      />
      <Button variant="default" mih={44} onClick={props.onCancel} disabled={props.disabled}>
        Cancel Download
      </Button>
    </Stack>
  );
}

// The download step: on a phone on mobile data (or an unknown network, until confirmed
// once) it asks first; on a desktop it starts at once.
export function useDownloadStep(download: (model: StemsCatalogueModel) => void) {
  const [asking, setAsking] = useState<{ model: StemsCatalogueModel; network: string } | null>(
    null,
  );
  const start = (model: StemsCatalogueModel) => {
    const connection = (navigator as { connection?: NetworkConnectionInfo }).connection;
    const network = classifyNetworkType(connection);
    const mobile = isMobilePlatform;
    if (!needsDownloadConfirmation({ mobile, network, confirmedBefore: downloadConfirmedBefore() }))
      download(model);
    else setAsking({ model, network });
  };
  const text = asking
    ? downloadConfirmationText(
        asking.network === 'cellular' ? 'cellular' : 'unknown',
        formatPackMegabytes(asking.model.sizeBytes),
      )
    : null;
  const dialog = (
    <Modal opened={!!asking} onClose={() => setAsking(null)} title={text?.title} centered>
      <Stack>
        <Text size="sm">{text?.body}</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => setAsking(null)}>
            {text?.cancel}
          </Button>
          <Button
            autoContrast
            onClick={() => {
              rememberDownloadConfirmed();
              if (asking) download(asking.model);
              setAsking(null);
            }}
          >
            {text?.confirm}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
  return { start, dialog };
}

// The extensions the open dialog offers: those of the catalogue's pack files, so an ONNX
// pack can be picked as well as a weight file; both kinds when the catalogue names none.
export function packFileExtensions(models: StemsModelEntry[]): string[] {
  const found: string[] = [];
  for (const m of models) {
    const name = m.catalogue.fileName ?? '';
    const dot = name.lastIndexOf('.');
    const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
    if (ext && !found.includes(ext)) found.push(ext);
  }
  return found.length ? found : ['onnx', 'bin'];
}

// The import step: a confirmation, then the host's open dialog for one pack file.
export function useImportPack(
  importModel: (path: string) => Promise<boolean>,
  models: StemsModelEntry[],
) {
  const [confirming, setConfirming] = useState(false);
  const choose = async () => {
    setConfirming(false);
    const path = await openDialog({
      title: 'Add a Pack File',
      filters: [{ name: 'Splitter Pack', extensions: packFileExtensions(models) }],
    });
    if (typeof path === 'string') await importModel(path);
  };
  const dialog = (
    <Modal
      opened={confirming}
      onClose={() => setConfirming(false)}
      title="Add a Pack File"
      centered
    >
      <Stack>
        <Text size="sm">
          By importing you confirm you have the rights to obtain and use the pack file. The app
          verifies the file and copies it into place.
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => setConfirming(false)}>
            Cancel
          </Button>
          <Button autoContrast onClick={() => void choose()}>
            Choose a Pack File
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
  return { start: () => setConfirming(true), dialog };
}

export interface SplitterPackPanelProps {
  models: StemsModelEntry[];
  importing: boolean;
  downloading: StemsDownloadState | null;
  onDownload(model: StemsCatalogueModel): void;
  onCancelDownload(): void;
  onImport(): void;
}

export function SplitterPackPanel(props: SplitterPackPanelProps) {
  const { models, importing, downloading } = props;
  const [chosen, setChosen] = useState<string | null>(null);
  const [accepted, setAccepted] = useState<string | null>(null);
  const busy = importing || downloading !== null;
  const entry = models.find((m) => m.name === chosen) ?? models[0];
  if (!entry) return null;
  const model = entry.catalogue;
  const ticked = accepted === acceptanceKey(model);
  return (
    <Stack gap="sm">
      <Text fw={700}>Download a Splitter Pack</Text>
      <Text size="sm">
        Choose a splitter pack to download. Splitting runs on your device and your audio stays here.
        Once installed, the pack works offline.
      </Text>
      <Select
        label="Splitter Pack"
        allowDeselect={false}
        disabled={busy}
        value={entry.name}
        data={models.map((m) => ({
          value: m.name,
          label: `${m.catalogue.label} (${formatPackMegabytes(m.catalogue.sizeBytes)})${optionSuffix(m)}`,
        }))}
        onChange={(value) => {
          setChosen(value);
          setAccepted(null);
        }}
        styles={{ input: { minHeight: 44 } }}
      />
      <Text size="sm">{model.description}</Text>
      {model.originUrl && model.originLabel.trim() && (
        // Only a configured download source has a place it comes from worth naming.
        <Text size="sm" c="dimmed">
          Source: {model.originLabel}
        </Text>
      )}
      <details>
        <summary>{model.licence.name}</summary>
        <pre
          style={{ whiteSpace: 'pre-wrap', maxHeight: 200, overflow: 'auto', margin: 0 }}
          tabIndex={0}
        >
          {model.licence.text}
        </pre>
      </details>
      <Checkbox
        label="I have read and accept this splitter pack's licence."
        checked={ticked}
        disabled={busy}
        onChange={(e) => setAccepted(e.currentTarget.checked ? acceptanceKey(model) : null)}
      />
      {model.originUrl ? (
        <Button
          autoContrast
          mih={44}
          disabled={busy || !ticked || entry.matches_catalogue}
          onClick={() => props.onDownload(model)}
        >
          {downloadLabel(entry)}
        </Button>
      ) : (
        // A button that could never act would be a dead end: say why and point at the way that works.
        <Text size="sm" role="note">
          This build has no download source for splitter packs, so add the pack file instead:{' '}
          <Text span fw={600} ff="monospace">
            {model.fileName ?? entry.name}
          </Text>{' '}
          ({formatPackMegabytes(model.sizeBytes)}).
        </Text>
      )}
      {downloading && (
        <PackDownloadProgress
          received={downloading.received}
          total={downloading.total}
          onCancel={props.onCancelDownload}
        />
      )}
      <Button
        mih={44}
        variant="default"
        disabled={busy}
        loading={importing && !downloading}
        onClick={props.onImport}
      >
        Add a Pack File
      </Button>
    </Stack>
  );
}

export interface SplitterPackListProps {
  models: StemsModelEntry[];
  allModels: StemsModelEntry[];
  active: string | null;
  onSelect(name: string): void;
  onRemove(name: string): void;
  deleting: string | null;
  onAddAnother(): void;
  importing: boolean;
  disabled?: boolean;
}

export function SplitterPackList(props: SplitterPackListProps) {
  const { models, deleting, importing } = props;
  const locked = !!props.disabled || deleting !== null || importing;
  const [removing, setRemoving] = useState<string | null>(null);
  const labelOf = (name: string) => {
    const found = props.allModels.find((m) => m.name === name);
    return found ? found.catalogue.label || stemsModelLabel(name) : 'this splitter pack';
  };
  return (
    <Stack gap="xs">
      {models.map((m) => {
        const label = m.catalogue.label || stemsModelLabel(m.name);
        return (
          <Paper withBorder p="xs" key={m.name}>
            <Group justify="space-between" wrap="nowrap">
              <Group gap="xs" wrap="nowrap">
                {models.length > 1 && (
                  <Radio
                    aria-label={`Use ${label} for separation`}
                    checked={props.active === m.name}
                    disabled={locked}
                    onChange={() => props.onSelect(m.name)}
                  />
                )}
                <Stack gap={0}>
                  <Text size="sm" fw={600}>
                    {label}
                  </Text>
                  <Text size="xs" c="dimmed">
                    {formatPackMegabytes(m.size_bytes)}
                  </Text>
                </Stack>
              </Group>
              <Tooltip label="Remove this pack">
                <ActionIcon
                  color="red"
                  variant="subtle"
                  size={44}
                  aria-label={`Remove ${label}`}
                  loading={deleting === m.name}
                  disabled={locked}
                  onClick={() => setRemoving(m.name)}
                >
                  <span aria-hidden>✕</span>
                </ActionIcon>
              </Tooltip>
            </Group>
          </Paper>
        );
      })}
      <Button
        variant="default"
        mih={44}
        loading={importing}
        disabled={deleting !== null || !!props.disabled}
        onClick={props.onAddAnother}
      >
        Add Another Pack
      </Button>
      <Modal
        opened={removing !== null}
        onClose={() => setRemoving(null)}
        title="Remove Pack"
        centered
      >
        <Stack>
          <Text size="sm">
            Remove {removing ? labelOf(removing) : ''}? Its file is deleted from this device. You
            can download or import it again later.
          </Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setRemoving(null)}>
              Cancel
            </Button>
            <Button
              autoContrast
              color="red"
              onClick={() => {
                if (removing) props.onRemove(removing);
                setRemoving(null);
              }}
            >
              Remove
            </Button>
          </Group>
        </Stack>
      </Modal>
    </Stack>
  );
}
