// Edits one queued file: its markers on the waveform with previews, and its own settings,
// which override the global ones for this file only.
import { Button, Group, Modal, Tabs, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { DiscardChangesModal } from '../../core';
import {
  WaveformCanvas,
  clampZoomStart,
  dialogKeyCommand,
  useMarkerEditor,
  WAVEFORM_CANVAS_HEIGHT,
  zoomIn,
  zoomOut,
} from '../../waveform';
import { decodeBatchFile } from '../batchInstance';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import type { BatchQueueItem, BatchSettings, EditorTab } from '../state/types';
import { BatchItemSettingsForm } from './BatchItemSettingsForm';
import { ItemSampleTab } from './ItemSampleTab';
import { openingPoints, savedMarkers } from './itemEditorMath';
import { useItemPreview } from './useItemPreview';

const RESET_ZOOM = { zoomLevel: 1, zoomStart: 0 };

export function BatchItemEditorModal() {
  const api = useBatchProcessor();
  const { state } = api;
  const item = state.queue.find((entry) => entry.id === state.selectedItemId) ?? null;
  const open = state.showEditorModal && item !== null;
  return open && item ? (
    <ItemEditor
      key={item.id}
      item={item}
      initialTab={state.editorInitialTab}
      global={state.globalSettings}
    />
  ) : null;
}

function ItemEditor({
  item,
  initialTab,
  global,
}: {
  item: BatchQueueItem;
  initialTab: EditorTab;
  global: BatchSettings;
}) {
  const api = useBatchProcessor();
  const [tab, setTab] = useState<EditorTab>(initialTab);
  const [audio, setAudio] = useState<AudioBuffer | null>(item.processedBuffer ?? null);
  const [loading, setLoading] = useState(!item.processedBuffer);
  const baseSettings = item.useGlobalSettings ? global : (item.customSettings ?? global);
  const [settings, setSettings] = useState<BatchSettings>({ ...baseSettings });
  const [settingsChanged, setSettingsChanged] = useState(false);
  const [confirming, setConfirming] = useState(false);

  // The working copy is taken again when the item or the global settings change.
  const [copiedFrom, setCopiedFrom] = useState(baseSettings);
  if (copiedFrom !== baseSettings) {
    setCopiedFrom(baseSettings);
    setSettings({ ...baseSettings });
    setSettingsChanged(false);
  }

  useEffect(() => {
    if (item.processedBuffer) return;
    let live = true;
    decodeBatchFile(item.file).then(
      (buffer) => live && (setAudio(buffer), setLoading(false)),
      (error) => {
        console.error('Failed to load audio:', error);
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [item.file, item.processedBuffer]);

  const rate = audio?.sampleRate ?? item.sampleRate;
  const {
    waveformBoxRef,
    canvasRef,
    overlayRef,
    width,
    zoomLevel,
    zoomStart,
    setView,
    setZoomStart,
    drawWaveform,
    drawPlayheadToOverlay,
  } = WaveformCanvas({ isOpen: true, audioBuffer: audio });
  const zoom = useMemo(
    () => ({
      in: () => setView(zoomIn),
      out: () => setView(zoomOut),
      reset: () => setView(RESET_ZOOM),
      pan: (direction: number) =>
        setView((v) => ({
          ...v,
          zoomStart: clampZoomStart(v.zoomStart + (direction * 0.05) / v.zoomLevel, v.zoomLevel),
        })),
    }),
    [setView],
  );
  const points = useMemo(
    () => openingPoints(item, rate, audio?.duration ?? item.duration),
    // The markers are read when the audio arrives, not again while the editor is open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [audio],
  );
  const editor = useMarkerEditor({
    audioBuffer: audio,
    isOpen: true,
    ...points,
    width,
    height: WAVEFORM_CANVAS_HEIGHT,
    zoomLevel,
    zoomStart,
  });
  const { markers } = editor;
  useEffect(() => drawWaveform(markers), [drawWaveform, markers]);
  const preview = useItemPreview(audio, markers, settings, drawPlayheadToOverlay);

  const unsaved = settingsChanged || editor.hasUnsavedChanges;
  const { stop } = preview;
  const close = useCallback(() => {
    stop();
    api.closeEditorModal();
  }, [stop, api]);
  const requestClose = useCallback(
    () => (unsaved ? setConfirming(true) : close()),
    [unsaved, close],
  );

  const { play } = preview;
  useEffect(() => {
    if (tab !== 'sample' || confirming) return undefined;
    const onKey = (event: KeyboardEvent) => {
      const command = dialogKeyCommand(event);
      if (!command) return;
      // Arrow keys pan only a zoomed view; otherwise they keep their usual meaning.
      const pan = command === 'panLeft' ? -1 : command === 'panRight' ? 1 : 0;
      if (pan !== 0 && zoomLevel <= 1) return;
      event.preventDefault();
      if (command === 'playSelection') void play('play');
      else if (command === 'playLoop') void play('loop');
      else if (command === 'zoomIn') zoom.in();
      else if (command === 'zoomOut') zoom.out();
      else if (command === 'zoomReset') zoom.reset();
      else if (pan !== 0) zoom.pan(pan);
      else requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tab, confirming, play, requestClose, zoom, zoomLevel]);

  const save = () => {
    if (!audio) return;
    api.updateItemMarkers(item.id, savedMarkers(markers, audio.sampleRate));
    if (settingsChanged) api.updateItemSettings(item.id, settings);
    close();
  };
  const resetToGlobal = () => {
    api.resetItemSettings(item.id);
    setSettings({ ...global });
    setSettingsChanged(false);
  };

  return (
    <>
      <Modal
        opened
        onClose={requestClose}
        title={item.filename}
        closeButtonProps={{ 'aria-label': 'Close the editor' }}
        size="xl"
        // The Sample tab reads Escape with its other keys; the Settings tab leaves it to the dialog.
        closeOnEscape={tab !== 'sample' && !confirming}
      >
        <Tabs value={tab} onChange={(v) => setTab((v as EditorTab) ?? 'sample')}>
          <Tabs.List>
            <Tooltip label="Set the preview markers and loop region: they choose what the preview plays. Processing always uses the whole file.">
              <Tabs.Tab value="sample">Sample</Tabs.Tab>
            </Tooltip>
            <Tooltip label="Configure custom processing settings for this file only.">
              <Tabs.Tab value="settings">Settings</Tabs.Tab>
            </Tooltip>
          </Tabs.List>
          <Tabs.Panel value="sample" pt="sm">
            <ItemSampleTab
              item={item}
              audio={audio}
              loading={loading}
              waveformBoxRef={waveformBoxRef}
              canvasRef={canvasRef}
              overlayRef={overlayRef}
              width={width}
              zoomLevel={zoomLevel}
              zoomStart={zoomStart}
              onZoomStart={setZoomStart}
              onZoomIn={zoom.in}
              onZoomOut={zoom.out}
              onZoomReset={zoom.reset}
              editor={editor}
              playing={preview.playing}
              onPlay={(kind) => void play(kind)}
            />
          </Tabs.Panel>
          <Tabs.Panel value="settings" pt="sm">
            <BatchItemSettingsForm
              settings={settings}
              onChange={(partial) => {
                setSettings((s) => ({ ...s, ...partial }));
                setSettingsChanged(true);
              }}
            />
          </Tabs.Panel>
        </Tabs>
        <Group justify="space-between" mt="md">
          <Button
            variant="default"
            title="Discard custom settings for this file and revert to the global batch settings."
            onClick={resetToGlobal}
          >
            Reset to Global
          </Button>
          <Group>
            <Button
              variant="default"
              title="Close the editor.  You will be prompted if you have unsaved changes."
              onClick={requestClose}
            >
              Close
            </Button>
            <Button
              title="Save marker positions and per-file settings, then close the editor."
              onClick={save}
              disabled={!audio}
            >
              Save
            </Button>
          </Group>
        </Group>
      </Modal>
      <DiscardChangesModal
        opened={confirming}
        text="You have unsaved changes to the sample markers or settings. Discard them and close?"
        onKeepEditing={() => setConfirming(false)}
        onDiscard={() => {
          setConfirming(false);
          close();
        }}
        zIndex={400}
      />
    </>
  );
}
