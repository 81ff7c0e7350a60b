// The sample editor screen: header, mode box, the mode's working area, sound and output
// settings, the duration budget and the ways out.
import { Alert, Button, Group, SimpleGrid, Stack, Text } from '@mantine/core';
import { useCallback, useRef } from 'react';
import { useNavigate } from 'react-router';
import {
  FilesNotAddedNotice,
  appAnalytics,
  isFeatureHidden,
  isNativeHost,
  stemSplitterRoute,
  stemSplitterStatus,
} from '../../core';
import { useSampleExport } from '../export/useSampleExport';
import { useFileLoading } from '../loading/useFileLoading';
import { useEditorSelector } from '../state/MultisampleProvider';
import { DurationBox } from './DurationBox';
import { EditorToolbar } from './EditorToolbar';
import { ModeBody } from './ModeBody';
import { ModeBox } from './ModeBox';
import { OutputSettingsPanel } from './OutputSettingsPanel';
import { SaveBox } from './SaveBox';
import { SoundParamsPanel } from './SoundParamsPanel';
import { useModeChange } from './useModeChange';
import { usePendingUploadSetter } from './usePendingUploadSetter';
import { useScreenHandoffs } from './useScreenHandoffs';
import { useScreenKeys } from './useScreenKeys';
import { useUploadGate } from './useUploadGate';

const noStems = () => ({ status: null, failed: false });

export function SampleEditorView() {
  const navigate = useNavigate();
  const { mode, hasSamples, canAddSample, isOverDurationLimit, effectiveDuration, maxDuration } =
    useEditorSelector((v) => ({
      mode: v.state.mode,
      hasSamples: v.activeFiles.length > 0,
      canAddSample: v.canAddSample,
      isOverDurationLimit: v.isOverDurationLimit,
      effectiveDuration: v.effectiveDuration,
      maxDuration: v.maxDuration,
    }));
  const loader = useFileLoading();
  const setPendingUpload = usePendingUploadSetter();
  const exporter = useSampleExport({
    setIsLoading: loader.setIsLoading,
    setError: loader.setError,
    setPendingUpload,
    navigate: (to) => void navigate(to),
  });
  const gate = useUploadGate();
  const onModeChange = useModeChange();
  const addInput = useRef<HTMLButtonElement | null>(null);
  useScreenHandoffs(loader.handleFileUpload);

  const onExtractStems = useCallback(() => {
    void appAnalytics.track('stems_modal_opened', { source: 'toolbar' });
    const to = stemSplitterRoute.to();
    if (to) void navigate(to);
  }, [navigate]);

  const useStemsStatus = stemSplitterStatus.offered() ?? noStems;
  const stems = useStemsStatus();
  const showStems =
    isNativeHost() &&
    !isFeatureHidden(stemSplitterRoute.path) &&
    stems.status?.sidecar_available === true;

  useScreenKeys({
    loading: loader.isLoading,
    mode,
    hasSamples,
    canAddSample,
    realDevice: gate.realDevice,
    incompatibility: gate.incompatibility,
    save: () => void exporter.handleSaveSample(),
    open: () => addInput.current?.click(),
    send: () => void exporter.handleSaveToDevice?.(),
  });

  const showPitch = mode === 'pitched' || mode === 'multisample';
  return (
    <Stack gap="md" p="md" data-testid="sample-editor">
      <EditorToolbar
        loading={loader.isLoading}
        addInput={addInput}
        onAddFiles={loader.handleFileButtonChange}
        onReplaceFile={loader.handleReplaceFileButtonChange}
        showStems={showStems}
        onExtractStems={onExtractStems}
        onClearAll={loader.handleClearAll}
      />
      <ModeBox onModeChange={onModeChange} disabled={loader.isLoading} />
      {loader.error && (
        <Alert color="red" withCloseButton onClose={() => loader.setError(null)} title="Error">
          {loader.error}
        </Alert>
      )}
      <FilesNotAddedNotice files={loader.leftOut} onDismiss={loader.clearLeftOut} />
      {isOverDurationLimit && (
        <Alert color="yellow" title="Duration limit exceeded">
          <Stack gap="xs">
            <Text size="sm">
              Total duration ({effectiveDuration.toFixed(2)}s) exceeds the {maxDuration}s maximum.
              Trim sample end-points, remove samples, or enable &quot;2x Speed&quot; to double the
              limit.
            </Text>
            {mode !== 'kit' && (
              <Group>
                <Button size="xs" variant="light" color="yellow" onClick={exporter.handleTrimToFit}>
                  Trim to fit
                </Button>
              </Group>
            )}
          </Stack>
        </Alert>
      )}
      <ModeBody loader={loader} onModeChange={onModeChange} />
      <SimpleGrid cols={{ base: 1, md: 2 }} spacing="md">
        <SoundParamsPanel showPitch={showPitch} dataTour="sample-editor.params" />
        <OutputSettingsPanel dataTour="sample-editor.output" />
      </SimpleGrid>
      <DurationBox />
      <SaveBox
        gate={gate}
        busy={loader.isLoading}
        onSave={() => void exporter.handleSaveSample()}
        onUpload={
          exporter.handleSaveToDevice ? () => void exporter.handleSaveToDevice?.() : undefined
        }
        onUploadToSlot={exporter.handleUploadToOriginSlot}
      />
    </Stack>
  );
}
