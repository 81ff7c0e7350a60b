// Edits one queued file: its markers on the waveform with previews, and its own settings,
// which override the global ones for this file only.
import {
  Button,
  Group,
  Modal,
  SimpleGrid,
  Stack,
  Switch,
  Tabs,
  Text,
  Tooltip,
} from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { stopAllPlayback, usePlayback } from '../../audio';
import { DiscardChangesModal } from '../../core';
import { WaveformDisplay } from '../../sample-editor';
import { decodeBatchFile } from '../batchInstance';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import type { BatchQueueItem, BatchSettings, EditorTab } from '../state/types';
import { BatchItemSettingsForm } from './BatchItemSettingsForm';
import { formatBytes, formatDuration, formatKilohertz } from './formatters';

interface Markers {
  start: number;
  end: number;
  loopStart: number;
  loopEnd: number;
  loop: boolean;
}

const markersOf = (item: BatchQueueItem): Markers => ({
  start: item.startMarker ?? 0,
  end: item.endMarker ?? item.duration,
  loopStart: item.loopStart ?? -1,
  loopEnd: item.loopEnd ?? -1,
  loop: item.loopStart !== undefined && item.loopEnd !== undefined,
});

const sameMarkers = (a: Markers, b: Markers) =>
  a.start === b.start &&
  a.end === b.end &&
  a.loop === b.loop &&
  (!a.loop || (a.loopStart === b.loopStart && a.loopEnd === b.loopEnd));

function Readout({ label, seconds, rate }: { label: string; seconds: number; rate: number }) {
  const frame = Math.round(seconds * rate);
  return (
    <Stack gap={0}>
      <Text size="xs" c="dimmed">
        {label}
      </Text>
      <Text size="sm">
        {frame.toLocaleString('en-US')} frames ({seconds.toFixed(3)}s)
      </Text>
    </Stack>
  );
}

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
  const playback = usePlayback();
  const [tab, setTab] = useState<EditorTab>(initialTab);
  const [audio, setAudio] = useState<AudioBuffer | null>(item.processedBuffer ?? null);
  const [loading, setLoading] = useState(!item.processedBuffer);
  const initialMarkers = useMemo(() => markersOf(item), [item]);
  const [markers, setMarkers] = useState<Markers>(initialMarkers);
  const baseSettings = item.useGlobalSettings ? global : (item.customSettings ?? global);
  const [settings, setSettings] = useState<BatchSettings>({ ...baseSettings });
  const [settingsChanged, setSettingsChanged] = useState(false);
  const [playing, setPlaying] = useState<null | { kind: 'play' | 'loop'; id: string }>(null);
  const [confirming, setConfirming] = useState(false);
  const stopTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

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

  const stop = useCallback(() => {
    if (stopTimer.current) clearTimeout(stopTimer.current);
    if (playing) playback.releaseNote(playing.id);
    setPlaying(null);
  }, [playing, playback]);

  const play = useCallback(
    (kind: 'play' | 'loop') => {
      if (!audio) return;
      if (playing?.kind === kind) return stop();
      stop();
      stopAllPlayback();
      const id = `batch-editor-${Date.now()}`;
      const looped = kind === 'loop';
      const loopStart = markers.loop ? markers.loopStart : markers.start;
      const loopEnd = markers.loop ? markers.loopEnd : markers.end;
      playback
        .playNote(audio, id, {
          startTime: markers.start,
          duration: looped ? undefined : markers.end - markers.start,
          attack: settings.envelopeAttack ?? 0,
          release: settings.envelopeRelease ?? 255,
          pan: settings.pan ?? 0,
          loopEnabled: looped,
          loopStart,
          loopEnd,
        })
        .catch((error) => {
          console.error(looped ? 'Error playing loop:' : 'Error playing selection:', error);
          setPlaying(null);
        });
      setPlaying({ kind, id });
      if (!looped) {
        stopTimer.current = setTimeout(
          () => setPlaying(null),
          (markers.end - markers.start) * 1000,
        );
      }
    },
    [audio, markers, playing, playback, settings, stop],
  );

  const unsaved = settingsChanged || !sameMarkers(markers, initialMarkers);
  const close = useCallback(() => {
    stop();
    api.closeEditorModal();
  }, [stop, api]);
  const requestClose = useCallback(
    () => (unsaved ? setConfirming(true) : close()),
    [unsaved, close],
  );

  useEffect(() => {
    if (tab !== 'sample' || confirming) return undefined;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (target?.closest('input, textarea, [role="combobox"]')) return;
      if (event.repeat) return;
      if (event.key === 'p' || event.key === 'P') play('play');
      else if (event.key === 'l' || event.key === 'L') play('loop');
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tab, confirming, play]);
  useEffect(() => () => stop(), []); // eslint-disable-line react-hooks/exhaustive-deps

  const save = () => {
    if (!audio) return;
    api.updateItemMarkers(item.id, {
      startMarker: markers.start,
      endMarker: markers.end,
      loopStart: markers.loop ? markers.loopStart : undefined,
      loopEnd: markers.loop ? markers.loopEnd : undefined,
    });
    if (settingsChanged) api.updateItemSettings(item.id, settings);
    close();
  };
  const resetToGlobal = () => {
    api.resetItemSettings(item.id);
    setSettings({ ...global });
    setSettingsChanged(false);
  };

  const rate = audio?.sampleRate ?? item.sampleRate;
  const duration = audio?.duration ?? item.duration;
  const toggleLoop = (on: boolean) =>
    setMarkers((m) => ({
      ...m,
      loop: on,
      loopStart: on && m.loopStart < 0 ? m.start : m.loopStart,
      loopEnd: on && m.loopEnd < 0 ? m.end : m.loopEnd,
    }));
  return (
    <>
      <Modal
        opened
        onClose={requestClose}
        title={item.filename}
        closeButtonProps={{ 'aria-label': 'Close the editor' }}
        size="xl"
        closeOnEscape={!confirming}
      >
        <Tabs value={tab} onChange={(v) => setTab((v as EditorTab) ?? 'sample')}>
          <Tabs.List>
            <Tooltip label="Edit waveform markers, trim points and loop regions.">
              <Tabs.Tab value="sample">Sample</Tabs.Tab>
            </Tooltip>
            <Tooltip label="Configure custom processing settings for this file only.">
              <Tabs.Tab value="settings">Settings</Tabs.Tab>
            </Tooltip>
          </Tabs.List>
          <Tabs.Panel value="sample" pt="sm">
            <Stack gap="sm">
              {loading ? (
                <Text>Loading audio...</Text>
              ) : (
                <div
                  aria-label="Waveform editor: drag markers to set sample and loop points"
                  role="group"
                >
                  <WaveformDisplay
                    audioBuffer={audio}
                    height={200}
                    inPoint={markers.start}
                    outPoint={markers.end}
                    loopStart={markers.loop ? markers.loopStart : -1}
                    loopEnd={markers.loop ? markers.loopEnd : -1}
                    showLoop={markers.loop}
                    onInPointChange={(start) => setMarkers((m) => ({ ...m, start }))}
                    onOutPointChange={(end) => setMarkers((m) => ({ ...m, end }))}
                    onLoopStartChange={(loopStart) => setMarkers((m) => ({ ...m, loopStart }))}
                    onLoopEndChange={(loopEnd) => setMarkers((m) => ({ ...m, loopEnd }))}
                  />
                </div>
              )}
              <Group>
                <Switch
                  label="Loop"
                  title="Enable loop start/end markers.  Drag them on the waveform to set the loop region."
                  checked={markers.loop}
                  onChange={(e) => toggleLoop(e.currentTarget.checked)}
                />
                <Button
                  size="xs"
                  disabled={!audio}
                  title="Play the trimmed selection from start to end marker.  Shortcut: P"
                  onClick={() => play('play')}
                >
                  {playing?.kind === 'play' ? 'Stop' : 'Play'}
                </Button>
                <Button
                  size="xs"
                  variant="light"
                  disabled={!audio}
                  title="Play the selection and loop between the loop markers when reached.  Shortcut: L"
                  onClick={() => play('loop')}
                >
                  {playing?.kind === 'loop' ? 'Stop' : 'Loop'}
                </Button>
              </Group>
              <SimpleGrid cols={{ base: 2, sm: 4 }}>
                <Readout label="Sample Start" seconds={markers.start} rate={rate} />
                <Readout label="Sample End" seconds={markers.end} rate={rate} />
                {markers.loop && (
                  <Readout label="Loop Start" seconds={markers.loopStart} rate={rate} />
                )}
                {markers.loop && <Readout label="Loop End" seconds={markers.loopEnd} rate={rate} />}
              </SimpleGrid>
              <Stack gap={2}>
                <Text fw={600} size="sm">
                  File Information
                </Text>
                <Text size="sm">Duration: {formatDuration(duration)}</Text>
                <Text size="sm">Sample Rate: {formatKilohertz(item.sampleRate)}</Text>
                <Text size="sm">
                  Channels: {item.channels === 1 ? 'Mono' : `${item.channels}ch`}
                </Text>
                <Text size="sm">Bit Depth: {item.bitDepth}-bit</Text>
                <Text size="sm">File Size: {formatBytes(item.file.size)}</Text>
              </Stack>
            </Stack>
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
