// The stem splitter page: from getting a pack, through choosing a song and part of it, to a
// running split and its results or failure. Long-lived state sits in the stems store; this
// screen keeps only its view (the decoded preview, the newest source request).
import {
  Box,
  Collapse,
  Button,
  Loader,
  Paper,
  Stack,
  Text,
  Title,
  VisuallyHidden,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useState, type ReactNode } from 'react';
import { useContextualHelp } from '../core';
import { useEditorSampleSource } from './editorSource';
import { forgetSourcePreview } from './previewCache';
import { stemKeysForModel, stemsBaseName } from './naming';
import { SplitterPackList, SplitterPackPanel, useDownloadStep, useImportPack } from './PackPanel';
import { StemsErrorPanel, StemsProgressPanel } from './ProgressPanels';
import { LibrarySamplePicker } from './LibrarySamplePicker';
import { StemsResultsPanel } from './ResultsPanel';
import { StemsSourcePanel } from './SourcePanel';
import { readStemsBitDepth, writeStemsBitDepth } from './source';
import { useStemsStore } from './storeContext';
import type { StemsRegion } from './types';
import { splitterPhase, type SplitterPhase } from './splitterPhase';
import { useSourcePreview } from './useSourcePreview';
import { useSplitterSource, type TakenSource } from './useSplitterSource';
import { useStems, useStemsState } from './useStems';

// Per screen: what screen readers hear when it shows, and its help's title and text.
const PHASE_TEXT: Record<Exclude<SplitterPhase, 'loading'>, [string, string, string]> = {
  setup: [
    'One-time setup required',
    'Download a Splitter Pack',
    'Choose a 4-stem or 6-stem splitter pack, read its licence and download it. Once installed, splitting runs offline on this device. You can also import a compatible pack file.',
  ],
  configure: [
    'Choose a source file',
    'Choose a Source',
    'Pick a song to split. Drag the waveform markers to separate just part of the track. With the markers at the ends the whole song is separated. Choose 16 or 24 bit output. EP devices accept both.',
  ],
  processing: [
    'Separation started',
    'Separating',
    'Splitting on this computer. A full song usually takes one to a few minutes. You can leave this tool and it keeps going in the background.',
  ],
  results: [
    'Stems ready',
    'Stems Ready',
    'Preview each stem, then open one in the editor, send it to a project or export it. Tick several and use the bar at the bottom to act on them together.',
  ],
  failed: [
    'Separation failed',
    'Separation Failed',
    'Something went wrong during separation. Check the message and try again, or choose a different source file.',
  ],
  // Nothing failed: the program closed, or the page was loaded again, while it split.
  stopped: [
    'Split stopped',
    'Split Stopped',
    'The split stopped before it finished, so it left no stems. The message says why. Nothing is wrong with the song: split it again from the start, or choose a different file.',
  ],
};

let stillSeparatingTimer: ReturnType<typeof setTimeout> | null = null;

export function StemSplitterHeader() {
  return (
    <Stack gap={4} mb="md">
      <Title order={1}>Stem Splitter</Title>
      <Text c="dimmed">
        Split a full song into drums, bass, vocals and other instruments, then chop and upload the
        parts you want.
      </Text>
    </Stack>
  );
}

export function StemSplitterScreen() {
  const stems = useStemsStore();
  const store = useStems();
  const { showHelp } = useContextualHelp();
  const draft = store.draft;
  const [selectedModel, setSelectedModel] = useState<string | null>(draft.selectedModel);
  const [bitDepth, setBitDepth] = useState<16 | 24>(readStemsBitDepth);
  const [libraryPickerOpen, setLibraryPickerOpen] = useState(false);
  const editorSample = useEditorSampleSource();
  const [packsOpen, setPacksOpen] = useState(false);
  const [previewRound, setPreviewRound] = useState(0);
  const song = useSplitterSource(stems, store);
  const { source, sourceDuration, setSourceDuration, region, setRegion, staging } = song;
  const { chooseFile, takeSplitSourceAgain, stageBytes, stageDropped } = song;

  const installed = (store.modelStatus?.models ?? []).filter((m) => m.state === 'present');
  const offered = (store.modelStatus?.models ?? []).filter((m) => m.state !== 'unsupported');
  const activeEntry = installed.find((m) => m.name === selectedModel) ?? installed[0] ?? null;
  const activePack = activeEntry?.name ?? null;
  const activeStems = stemKeysForModel((activeEntry ?? offered[0])?.catalogue);

  const phase = splitterPhase({
    error: store.error,
    job: store.job,
    result: store.result,
    modelStatus: store.modelStatus,
    installed: installed.length,
  });

  // The store notifies nothing while the screen is open; leaving during a split says it goes on.
  useEffect(() => {
    stems.setScreenOpen(true);
    if (stillSeparatingTimer) clearTimeout(stillSeparatingTimer);
    stillSeparatingTimer = null;
    return () => {
      stems.setScreenOpen(false);
      if (!stems.hasRunningJob()) {
        forgetSourcePreview();
        return;
      }
      stillSeparatingTimer = setTimeout(() => {
        stillSeparatingTimer = null;
        notifications.show({
          id: 'stems-still-separating',
          title: 'Still Separating',
          message: 'Separation continues in the background.',
          color: 'blue',
        });
      }, 0);
    };
  }, [stems]);

  useEffect(() => {
    if (phase === 'loading') return;
    const [, title, body] = PHASE_TEXT[phase];
    showHelp(title, body);
  }, [phase]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    stems.updateDraft({
      sourcePath: source?.path ?? null,
      sourceName: source?.name ?? null,
      sourceDuration,
      region,
      // With no pack installed there is no choice to keep.
      selectedModel: installed.length > 0 ? selectedModel : null,
    });
  }, [source, sourceDuration, region, selectedModel, installed.length, stems]);

  // The screen shows no preview during a split or its results. The decoded song stays kept
  // through a split (a cancel shows it again at once) and is dropped once results arrive.
  const busyElsewhere = store.job !== null || store.result !== null;
  useEffect(() => {
    if (store.result) forgetSourcePreview();
  }, [store.result]);
  const { previewBuffer, decoding, previewUnavailable, previewRefusal } = useSourcePreview(
    source,
    sourceDuration,
    setSourceDuration,
    busyElsewhere,
    previewRound,
  );

  const sourcePathToSplit = () => source?.path ?? store.lastSourcePath;
  // `part`: the stretch of the song to split, the whole song when null.
  const start = (part: StemsRegion | null = region) => {
    const path = sourcePathToSplit();
    if (!path) return;
    splitSource(
      {
        path,
        name: source?.name ?? store.lastSourceName ?? stemsBaseName(path),
        duration: sourceDuration,
      },
      part,
    );
  };
  const splitSource = (song: TakenSource, part: StemsRegion | null) => {
    void store.startSeparation({
      sourcePath: song.path,
      sourceName: song.name,
      durationSeconds: part ? part.end - part.start : song.duration,
      model: activePack,
      bitDepth,
      startSeconds: part?.start ?? null,
      endSeconds: part?.end ?? null,
    });
  };

  const importPack = useImportPack(store.importModel, store.modelStatus?.models ?? []);
  const downloadStep = useDownloadStep((m) => void store.downloadModel(m));
  const panel = (
    <SplitterPackPanel
      models={offered}
      importing={store.importing}
      downloading={store.downloading}
      onDownload={downloadStep.start}
      onCancelDownload={() => void store.cancelModelDownload()}
      onImport={importPack.start}
    />
  );

  let view: ReactNode;
  if (phase === 'loading') {
    view = <Loader aria-label="Checking the splitter pack" />;
  } else if (phase === 'setup') {
    view = (
      <Paper withBorder p="lg">
        {panel}
      </Paper>
    );
  } else if (phase === 'configure') {
    view = (
      <Stack>
        <Box>
          <Button
            variant="subtle"
            onClick={() => setPacksOpen(!packsOpen)}
            aria-expanded={packsOpen}
          >
            Download Splitter Packs
          </Button>
          <Collapse expanded={packsOpen}>
            <Paper withBorder p="md" mt="xs">
              {panel}
            </Paper>
          </Collapse>
        </Box>
        <StemsSourcePanel
          source={source}
          staging={staging}
          previewBuffer={previewBuffer}
          decoding={decoding}
          sourceDuration={sourceDuration}
          previewUnavailable={previewUnavailable}
          previewRefusal={previewRefusal}
          region={region}
          onRegionChange={setRegion}
          onChooseFile={() => void chooseFile()}
          onDropFiles={(files) => void stageDropped(files)}
          onChooseFromLibrary={() => setLibraryPickerOpen(true)}
          onUseEditorSample={
            editorSample ? () => void stageBytes(editorSample.name, editorSample.bytes) : undefined
          }
          stems={activeStems}
          bitDepth={bitDepth}
          onBitDepthChange={(d) => {
            setBitDepth(d);
            writeStemsBitDepth(d);
          }}
          startBlocked={staging || decoding || store.importing || store.deleting !== null}
          onStart={() => start()}
          packList={
            <SplitterPackList
              models={installed}
              allModels={store.modelStatus?.models ?? []}
              active={activePack}
              onSelect={setSelectedModel}
              onRemove={(name) => void store.deleteModel(name)}
              deleting={store.deleting}
              onAddAnother={importPack.start}
              importing={store.importing}
            />
          }
        />
        <LibrarySamplePicker
          open={libraryPickerOpen}
          onClose={() => setLibraryPickerOpen(false)}
          onSelect={(name, bytes) => void stageBytes(`${name}.wav`, async () => bytes)}
        />
      </Stack>
    );
  } else if (phase === 'processing' && store.job) {
    view = <StemsProgressPanel job={store.job} onCancel={() => void store.cancelSeparation()} />;
  } else if ((phase === 'failed' || phase === 'stopped') && store.error) {
    // A song refused as too long fails again the same way: no Retry for it.
    const canRetry = !!(source || store.lastSourcePath) && store.error.tooLong !== true;
    const needsPack = store.error.needsPack === true;
    view = (
      <StemsErrorPanel
        error={store.error}
        sourceName={store.lastSourceName}
        onChooseFile={() => void chooseFile()}
        onRetry={canRetry && !needsPack ? () => start() : undefined}
        onInstallPack={needsPack ? () => void store.resetResult() : undefined}
      />
    );
  } else if (phase === 'results' && store.result) {
    view = (
      <StemsResultsPanel
        result={store.result}
        saving={store.saving}
        onSaveToLibrary={() => void store.saveToLibrary()}
        onInstrumentalSaved={store.recordInstrumentalEntry}
        onSplitAgain={() => {
          // The same song, whole, with the pack and depth chosen: split at once. With no song
          // file known this run (after a restart), the result's record names it: it is taken
          // again (its file asked for where this run may not read it yet) and split at once
          // too; a song that is gone is said so.
          const result = store.result;
          setRegion(null);
          setPreviewRound((r) => r + 1);
          const again = sourcePathToSplit() !== null;
          void (async () => {
            const taken = !again && result ? await takeSplitSourceAgain(result) : null;
            await store.resetResult();
            if (again) start(null);
            else if (taken) splitSource(taken, null);
          })();
        }}
        onChooseAnother={() => {
          song.dropSource();
          void store.resetResult();
        }}
      />
    );
  }
  const narrow = phase !== 'results';
  return (
    <Box>
      <StemSplitterHeader />
      <VisuallyHidden aria-live="polite">
        {phase === 'loading' ? '' : PHASE_TEXT[phase][0]}
      </VisuallyHidden>
      <Box maw={narrow ? 640 : undefined} mx={narrow ? 'auto' : undefined}>
        {view}
      </Box>
      {importPack.dialog}
      {downloadStep.dialog}
    </Box>
  );
}

export function StemSplitterView() {
  const { modelStatus } = useStemsState();
  if (modelStatus && modelStatus.sidecar_available === false) {
    return (
      <Box>
        <StemSplitterHeader />
        <Paper withBorder p="lg">
          <Text>
            Stem Splitter is not available in this build. It needs the bundled separation engine,
            which this installation does not include.
          </Text>
        </Paper>
      </Box>
    );
  }
  return <StemSplitterScreen />;
}
