// The "/sample-packs" page: the pack list beside the chosen pack, with every pack action,
// preview, keyboard browsing, push to the device and the two imports.
import { Alert, Box, Button, Group, Stack, Switch, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import {
  FilesNotAddedNotice,
  isPhone,
  loadPreferences,
  RecordsLeftOut,
  savePreferences,
  WarningAlert,
  samplePacksRoute,
} from '../../../core';
import { isDesktopHost } from '../../../host';
import { deviceFamilyName, useDeviceConnection } from '../../../device';
import { packLog, type PackSample } from '../../../library';
import { DeletePackDialog, EditPackDialog, NewPackDialog } from './PackDialogs';
import { PackDetailsPanel } from './PackDetailsPanel';
import { PackListPanel } from './PackListPanel';
import { PackSampleRows } from './PackSampleRows';
import { PushPackDialog } from './PushPackDialog';
import { libraryWarningText, nextFocusIndex } from './packPageText';
import { usePackPreview } from './usePackPreview';
import { useSamplePacks } from './useSamplePacks';

export function SamplePacksRoute() {
  const [params] = useSearchParams();
  const packParam = samplePacksRoute.param(params, 'pack');
  const [autoPreview, setAutoPreview] = useState(false);
  useEffect(() => {
    loadPreferences()
      .then((p) => setAutoPreview(p.autoPreviewOnSelect))
      .catch(() => undefined);
  }, []);
  const changeAutoPreview = (on: boolean) => {
    setAutoPreview(on);
    void loadPreferences()
      .then((p) => savePreferences({ ...p, autoPreviewOnSelect: on }))
      .catch(() => undefined);
  };
  return (
    <SamplePacksView
      key={packParam ?? 'default'}
      initialPackId={packParam}
      autoPreview={autoPreview}
      onAutoPreviewChange={changeAutoPreview}
    />
  );
}

const fromEditable = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.tagName === 'INPUT' ||
    target.tagName === 'TEXTAREA' ||
    target.tagName === 'SELECT' ||
    target.isContentEditable ||
    target.closest('[role="listbox"],[role="combobox"]') !== null);

/** True once another window has upgraded the library database: this page's copy is stale. */
function useVersionChangeNotice(): boolean {
  const [stale, setStale] = useState(false);
  useEffect(() => {
    const changed = () => {
      setStale(true);
      packLog('warn', 'shared DB versionchange — prompting reload');
      notifications.show({
        color: 'yellow',
        title: 'Tamblewick was updated in another window',
        message: 'Please reload to continue.  Sample pack actions are disabled until you do.',
        autoClose: false,
      });
    };
    window.addEventListener('db-version-changed', changed);
    return () => window.removeEventListener('db-version-changed', changed);
  }, []);
  return stale;
}

export function SamplePacksView(props: {
  initialPackId: string | null;
  autoPreview: boolean;
  onAutoPreviewChange(on: boolean): void;
}) {
  const model = useSamplePacks(props.initialPackId);
  const { pack, setError } = model;
  const device = useDeviceConnection();
  const showError = useCallback((text: string) => setError(text), [setError]);
  const preview = usePackPreview(showError);
  const [tagFilter, setTagFilter] = useState<string[]>([]);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [selectMode, setSelectMode] = useState(false);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [newOpen, setNewOpen] = useState(false);
  const [editOpen, setEditOpen] = useState(false);
  const [pushOpen, setPushOpen] = useState(false);
  const [deleteName, setDeleteName] = useState<string | null>(null);
  // The notice promises that nothing more is written until the page is reloaded.
  const stale = useVersionChangeNotice();
  const busy = model.busy || stale;
  const canImport = isDesktopHost();

  // A newly read pack starts with its first sample focused and nothing selected.
  const [seenPack, setSeenPack] = useState(pack);
  if (seenPack !== pack) {
    setSeenPack(pack);
    setFocusedId(pack?.samples[0]?.id ?? null);
    setSelection(new Set());
  }

  const focusSample = useCallback(
    (sample: PackSample) => {
      setFocusedId(sample.id);
      if (props.autoPreview) void preview.play(sample);
    },
    [props.autoPreview, preview],
  );

  useEffect(() => {
    const samples = pack?.samples ?? [];
    if (samples.length === 0) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.code !== 'ArrowUp' && e.code !== 'ArrowDown') return;
      if (fromEditable(e.target)) return;
      e.preventDefault();
      const current = samples.findIndex((s) => s.id === focusedId);
      const next = nextFocusIndex(current, samples.length, e.code === 'ArrowDown' ? 'down' : 'up');
      if (next === current) return;
      focusSample(samples[next]);
      requestAnimationFrame(() =>
        document
          .querySelector(`[data-sample-pack-entry-id="${CSS.escape(samples[next].id)}"]`)
          ?.scrollIntoView({ block: 'nearest', behavior: 'auto' }),
      );
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [pack, focusedId, focusSample]);

  const warning = libraryWarningText(model.packs);
  const summary = model.packs.find((p) => p.id === pack?.id) ?? null;
  const family = deviceFamilyName(device.state.currentDevice?.product);
  const pushTip = device.state.isMockMode
    ? 'Unavailable in mock device mode'
    : device.state.isConnected
      ? `Push to ${family}`
      : 'Connect an EP device to push';
  const progress = model.importProgress;

  return (
    <Stack gap="sm" mih="calc(100vh - 220px)">
      <Group justify="space-between" align="flex-start">
        <Stack gap="xs" style={{ flex: 1 }}>
          {model.error && (
            <Alert
              color="red"
              title="Sample Packs"
              withCloseButton
              closeButtonLabel="Close error"
              onClose={() => setError(null)}
            >
              {model.error}
            </Alert>
          )}
          <RecordsLeftOut
            records={model.damaged}
            what="your sample packs"
            busy={busy}
            onDelete={(id) => void model.deleteDamaged(id)}
          />
          {warning && (
            <Alert color="yellow" title="Sample pack library is getting large">
              {warning}
            </Alert>
          )}
          {model.importNotice && (
            <Alert
              color="yellow"
              title="Import limited"
              withCloseButton
              closeButtonLabel="Close notice"
              onClose={model.clearImportNotice}
            >
              {model.importNotice}
            </Alert>
          )}
          <FilesNotAddedNotice files={model.importNotAdded} onDismiss={model.clearImportNotAdded} />
          {model.addReport && (
            <WarningAlert
              title="Some files were not added"
              onClose={model.clearAddReport}
              testId="pack-add-report"
            >
              <Text size="sm" style={{ whiteSpace: 'pre-line' }}>
                {model.addReport}
              </Text>
            </WarningAlert>
          )}
          {model.importing && (
            <Alert color="blue" title="Importing samples">
              <Group justify="space-between" wrap="nowrap">
                <Text size="sm" aria-live="polite">
                  {progress
                    ? `Importing file ${progress.current} of ${progress.total}${progress.fileName ? ` — ${progress.fileName}` : ''}...`
                    : 'Preparing import...'}
                </Text>
                <Button
                  size="xs"
                  variant="default"
                  aria-label="Cancel import"
                  onClick={model.cancelImport}
                >
                  Cancel
                </Button>
              </Group>
            </Alert>
          )}
        </Stack>
        <Switch
          label="Auto-preview"
          checked={props.autoPreview}
          onChange={(e) => props.onAutoPreviewChange(e.currentTarget.checked)}
        />
      </Group>
      <Box
        style={{
          display: 'flex',
          flexDirection: isPhone ? 'column' : 'row',
          gap: 'var(--mantine-spacing-sm)',
          alignItems: 'stretch',
          flex: 1,
        }}
      >
        <PackListPanel
          packs={model.packs}
          loading={model.loading}
          selectedId={model.selectedId}
          tagFilter={tagFilter}
          onTagFilter={setTagFilter}
          onSelect={model.select}
          onNewPack={() => setNewOpen(true)}
          onImportFolder={canImport ? () => void model.importFolder() : undefined}
          onImportZip={canImport ? () => void model.importZip() : undefined}
          busy={busy}
          importing={model.importing}
          phone={isPhone}
        />
        <PackDetailsPanel
          pack={pack}
          summary={summary}
          hasPacks={model.packs.length > 0}
          busy={busy}
          pushTip={pushTip}
          canPush={device.state.isConnected && !device.state.isMockMode}
          onPush={() => setPushOpen(true)}
          onExport={() => void model.exportPack()}
          onEdit={() => setEditOpen(true)}
          onDuplicate={() => void model.duplicatePack()}
          onDelete={() => setDeleteName(pack?.name ?? null)}
          onNewPack={() => setNewOpen(true)}
          onImportFolder={canImport ? () => void model.importFolder() : undefined}
          onAddFiles={(chosen) => void model.addFiles(chosen)}
          samples={
            pack && (
              <PackSampleRows
                samples={pack.samples}
                selectMode={selectMode}
                onSelectMode={setSelectMode}
                selection={selection}
                onSelection={setSelection}
                focusedId={focusedId}
                playingId={preview.playingId}
                onActivate={focusSample}
                onPlayToggle={(s) =>
                  preview.playingId === s.id ? preview.stop() : void preview.play(s)
                }
                onRemove={() => void model.removeSamples(selection)}
                busy={busy}
              />
            )
          }
        />
      </Box>
      <NewPackDialog
        opened={newOpen}
        busy={busy}
        onClose={() => setNewOpen(false)}
        onCreate={model.createPack}
      />
      {editOpen && pack && (
        <EditPackDialog
          opened
          busy={busy}
          initialName={pack.name}
          initialTags={pack.tags ?? []}
          onClose={() => setEditOpen(false)}
          onSave={model.saveDetails}
        />
      )}
      {pushOpen && pack && (
        <PushPackDialog opened pack={pack} guard={model.guard} onClose={() => setPushOpen(false)} />
      )}
      <DeletePackDialog
        packName={deleteName}
        onClose={() => setDeleteName(null)}
        onDelete={() => void model.deletePack()}
      />
    </Stack>
  );
}
