// The "/batch-processor" screen: sample mode, import or queue, settings, and the three ways to
// run the batch (ZIP, upload into slots, write back to the slots the samples came from).
import { Button, Card, Group, Radio, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { modals } from '@mantine/modals';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import {
  FilesNotAddedNotice,
  HelpHover,
  fileManagerIntake,
  fileManagerRoute,
  useContextualHelp,
  useNarrowLayout,
} from '../../core';
import { connectOverMidiTo, useDeviceConnection } from '../../device';
import { buildUploadBatch } from '../runner/delivery';
import type { BatchRunResult } from '../runner/types';
import { useBatchRunner } from '../runner/useBatchRunner';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import { skippedAsTooLong } from '../state/longSampleQuestions';
import type { BatchOutputMode, WriteBackPlacement } from '../state/types';
import type { WriteBackSample } from '../pipeline/writeBack';
import { BatchFileImport, type BatchFileImportHandle } from './BatchFileImport';
import { BatchItemEditorModal } from './BatchItemEditorModal';
import { BatchQueue } from './BatchQueue';
import {
  BatchOutputSettings,
  BatchSampleModeCard,
  BatchSoundParameters,
} from './BatchSettingsCards';
import { LongSampleModal } from './LongSampleModal';

// The file manager's intake, offered before the first render; the device outputs need it.
function useFileManagerIntake() {
  const useIntake = fileManagerIntake.offered();
  if (!useIntake) throw new Error('The batch processor needs the file manager to send to a device');
  return useIntake();
}

export function BatchProcessorView() {
  const api = useBatchProcessor();
  const { state } = api;
  const navigate = useNavigate();
  const { setPendingBatchUpload } = useFileManagerIntake();
  const device = useDeviceConnection();
  const { showHelp, clearHelp } = useContextualHelp();
  const narrow = useNarrowLayout();
  const importer = useRef<BatchFileImportHandle>(null);
  const [placement, setPlacement] = useState<WriteBackPlacement>('overwrite');
  const openFileManager = useCallback(() => {
    const to = fileManagerRoute.to();
    if (to) void navigate(to);
  }, [navigate]);

  const onDeviceUploadReady = useCallback(
    async (results: BatchRunResult[]) => {
      setPendingBatchUpload(await buildUploadBatch(results, api.state.globalSettings));
      openFileManager();
    },
    [setPendingBatchUpload, openFileManager, api.state.globalSettings],
  );
  const onDeviceWriteBackReady = useCallback(
    (samples: WriteBackSample[], where: WriteBackPlacement) => {
      const presetName = api.state.globalSettings.presetName || 'Batch Processed';
      setPendingBatchUpload({ samples, presetName, writeBack: { placement: where } });
      openFileManager();
    },
    [setPendingBatchUpload, openFileManager, api.state.globalSettings.presetName],
  );
  const runner = useBatchRunner({
    onDeviceUploadReady: (results) => void onDeviceUploadReady(results),
    onDeviceWriteBackReady,
  });

  useEffect(() => {
    showHelp(
      'Batch Processor',
      'Process multiple audio files with consistent settings.  Apply resampling, normalisation and effects to entire batches, then export as TNGE samples for your EP device.',
    );
    const timer = setTimeout(clearHelp, 10_000);
    return () => clearTimeout(timer);
  }, [showHelp, clearHelp]);

  const running = state.isProcessing;
  const ready = state.queue.filter(
    (i) =>
      (i.status === 'ready' || i.status === 'complete') &&
      !skippedAsTooLong(i, state.longSampleHandling),
  ).length;
  const realDevice = device.state.isConnected && !device.state.isMockMode;
  const product = device.state.currentDevice?.product ?? 'EP device';
  const start = (mode: BatchOutputMode) => {
    api.dispatch({ type: 'SET_OUTPUT_MODE', payload: mode });
    void runner.startBatch();
  };
  const busy = (type: BatchOutputMode['type']) => running && state.outputMode.type === type;
  const fromDevice = state.queue.some((item) => item.deviceOrigin);
  const canRun = ready > 0 && !running;
  const addFiles = (files: File[]) => api.addFiles(files);
  const confirmClearAll = () => {
    const n = state.queue.length;
    modals.openConfirmModal({
      title: 'Clear All Samples',
      children: (
        <Text size="sm">
          {`Remove ${n === 1 ? 'the file' : `all ${n} files`} from the batch, with their settings and markers? This cannot be undone.`}
        </Text>
      ),
      labels: { confirm: 'Clear All', cancel: 'Cancel' },
      // A shade dark enough for white text to read in every theme.
      confirmProps: { color: 'red.8' },
      onConfirm: api.clearQueue,
    });
  };

  return (
    <Stack gap="md" p="md">
      <Group justify="space-between">
        <Title order={1} size="h2">
          Batch Processor
        </Title>
        {state.queue.length > 0 && (
          <Group gap="xs">
            <HelpHover title="Add Samples" text="Add more audio files to the current batch.">
              <Button
                variant="light"
                disabled={running}
                onClick={() => importer.current?.openFilePicker()}
              >
                Add Samples
              </Button>
            </HelpHover>
            <HelpHover
              title="Clear All"
              text="Remove all loaded samples and reset the batch processor.  This cannot be undone."
            >
              <Button color="red" variant="light" disabled={running} onClick={confirmClearAll}>
                Clear All
              </Button>
            </HelpHover>
          </Group>
        )}
      </Group>
      <BatchSampleModeCard disabled={running} />
      <FilesNotAddedNotice
        files={state.rejectedFiles}
        onDismiss={() => api.dispatch({ type: 'DISMISS_REJECTED' })}
      />
      <BatchFileImport ref={importer} onFiles={addFiles} hidden={state.queue.length > 0} />
      {state.queue.length > 0 && (
        <>
          <BatchQueue />
          <SimpleGrid cols={narrow ? 1 : 2}>
            <BatchSoundParameters />
            <BatchOutputSettings />
          </SimpleGrid>
          <Card withBorder>
            <Stack gap="sm">
              <Title order={2} size="h4">
                Export
              </Title>
              <Text size="sm">
                {ready} {ready === 1 ? 'file' : 'files'} ready to process • Mode:{' '}
                {state.globalSettings.sampleMode}
              </Text>
              <Group data-tour="batch-processor.export">
                <HelpHover
                  title="Export ZIP"
                  text="Process all files and save as a ZIP archive to your computer.  You can then manually transfer files to your EP device."
                >
                  <Button
                    disabled={!canRun}
                    loading={busy('export_zip')}
                    onClick={() => start({ type: 'export_zip' })}
                  >
                    Export ZIP
                  </Button>
                </HelpHover>
                <HelpHover
                  title="Upload to Device"
                  text={
                    realDevice
                      ? `Process and upload directly to your connected ${product} via USB MIDI.`
                      : connectOverMidiTo('enable direct uploading')
                  }
                >
                  <Button
                    variant="light"
                    disabled={!canRun || !realDevice}
                    loading={busy('upload_device')}
                    onClick={() => start({ type: 'upload_device' })}
                  >
                    {narrow ? 'Upload' : 'Upload to Device'}
                  </Button>
                </HelpHover>
              </Group>
              {state.isProcessing && state.isPaused && (
                <Group gap="xs">
                  <Text size="sm">The run is paused: nothing is exported until it goes on.</Text>
                  <Button size="xs" onClick={() => void runner.resumeBatch()}>
                    Resume
                  </Button>
                  <Button size="xs" color="red" variant="light" onClick={runner.stopBatch}>
                    Stop
                  </Button>
                </Group>
              )}
              {!realDevice && (
                <Text size="xs" c="dimmed">
                  {connectOverMidiTo('upload or write back')}
                </Text>
              )}
            </Stack>
          </Card>
          {fromDevice && (
            <Card withBorder data-testid="write-back-block">
              <Stack gap="sm">
                <Title order={2} size="h4">
                  Write Back to Device
                </Title>
                <Text size="sm">
                  Rewrite the processed samples to the device they came from. Audio processing and
                  2x Speed apply. Overwriting keeps each slot&apos;s play mode, root note, envelope
                  and BPM unless you change them on that sample. New free slots use the Sound
                  Parameters.
                </Text>
                <HelpHover
                  title="Placement"
                  text="Overwrite originals replaces each sample in its original slot (cannot be undone without a backup).  New free slots keeps the originals and writes the processed copies to the next empty slots."
                >
                  <Radio.Group
                    value={placement}
                    onChange={(v) => setPlacement(v as WriteBackPlacement)}
                  >
                    <Group>
                      <Radio value="overwrite" label="Overwrite originals" />
                      <Radio value="free_slots" label="New free slots" />
                    </Group>
                  </Radio.Group>
                </HelpHover>
                <HelpHover
                  title="Write Back"
                  text={
                    !realDevice
                      ? connectOverMidiTo('enable write-back')
                      : placement === 'overwrite'
                        ? 'Process and overwrite each sample in its original slot.  This is destructive — back up first if unsure.'
                        : 'Process and write the results to the next free slots, keeping the originals.'
                  }
                >
                  <Button
                    w="fit-content"
                    color={placement === 'overwrite' ? 'orange' : 'blue'}
                    disabled={!canRun || !realDevice}
                    loading={busy('write_back_device')}
                    onClick={() =>
                      start({ type: 'write_back_device', writeBackPlacement: placement })
                    }
                  >
                    {placement === 'overwrite'
                      ? 'Write Back (Overwrite)'
                      : 'Write Back (New Slots)'}
                  </Button>
                </HelpHover>
              </Stack>
            </Card>
          )}
        </>
      )}
      <BatchItemEditorModal />
      <LongSampleModal />
    </Stack>
  );
}
