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
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { filesNotAddedTitle, useContextualHelp } from '../core';
import { hostFs, openDialog } from '../host';
import { useEditorSampleSource } from './editorSource';
import { decodePreviewArriving, forgetSourcePreview, loadSourcePreview } from './previewCache';
import { PreviewRefusedError } from './limits';
import { stemKeysForModel, stemsBaseName } from './naming';
import { SplitterPackList, SplitterPackPanel, useDownloadStep, useImportPack } from './PackPanel';
import { StemsErrorPanel, StemsProgressPanel } from './ProgressPanels';
import { LibrarySamplePicker } from './LibrarySamplePicker';
import { StemsResultsPanel } from './ResultsPanel';
import { StemsSourcePanel } from './SourcePanel';
import {
  prepareStemsSource,
  probeSourceDuration,
  readStemsBitDepth,
  stageStemsSource,
  STEMS_AUDIO_EXTENSIONS,
  writeStemsBitDepth,
  droppedSong,
} from './source';
import { useStemsStore } from './storeContext';
import type { StemsRegion, StemsResult } from './types';
import { splitterPhase, type SplitterPhase } from './splitterPhase';
import { useSourceStaging } from './useSourceStaging';
import { useStems, useStemsState } from './useStems';

/** A song set up to split: its path, its name and its length when known. */
interface TakenSource {
  path: string;
  name: string;
  duration: number | null;
}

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

function couldNotUse(message: string) {
  notifications.show({ title: 'Could Not Use That File', message, color: 'red' });
}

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
  const [source, setSource] = useState<{ path: string; name: string } | null>(() =>
    draft.sourcePath
      ? { path: draft.sourcePath, name: draft.sourceName ?? stemsBaseName(draft.sourcePath) }
      : null,
  );
  const [sourceDuration, setSourceDuration] = useState<number | null>(draft.sourceDuration);
  const [region, setRegion] = useState<StemsRegion | null>(draft.region);
  const [selectedModel, setSelectedModel] = useState<string | null>(draft.selectedModel);
  const [bitDepth, setBitDepth] = useState<16 | 24>(readStemsBitDepth);
  const [previewBuffer, setPreviewBuffer] = useState<AudioBuffer | null>(null);
  const [decoding, setDecoding] = useState(false);
  const [previewUnavailable, setPreviewUnavailable] = useState(false);
  const [previewRefusal, setPreviewRefusal] = useState<string | null>(null);
  const [staging, setStaging] = useState(false);
  const [libraryPickerOpen, setLibraryPickerOpen] = useState(false);
  const editorSample = useEditorSampleSource();
  const [packsOpen, setPacksOpen] = useState(false);
  const [previewRound, setPreviewRound] = useState(0);
  const stagedPath = useRef<string | null>(
    draft.sourcePath?.includes('stems-inputs') ? draft.sourcePath : null,
  );
  const sourceRequest = useRef(0);
  const previewRequest = useRef(0);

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
  useEffect(() => {
    const mine = ++previewRequest.current;
    void (async () => {
      // Let the reset land after this render, so a quick succession of sources never flickers.
      await Promise.resolve();
      if (mine !== previewRequest.current) return;
      setPreviewBuffer(null);
      setPreviewUnavailable(false);
      setPreviewRefusal(null);
      setDecoding(!!source && !busyElsewhere);
      if (!source || busyElsewhere) return;
      try {
        const name = source.path.slice(
          Math.max(source.path.lastIndexOf('/'), source.path.lastIndexOf('\\')) + 1,
        );
        const buffer = await loadSourcePreview(
          source.path,
          hostFs,
          (arriving) => decodePreviewArriving(arriving, name),
          sourceDuration,
        );
        if (mine !== previewRequest.current) return;
        setPreviewBuffer(buffer);
        setSourceDuration((d) => d ?? buffer.duration);
      } catch (error) {
        if (mine !== previewRequest.current) return;
        setPreviewUnavailable(true);
        if (error instanceof PreviewRefusedError) {
          setPreviewRefusal(error.message);
          // A length found on the way (frames counted) is the song's, when none was known.
          const found = error.seconds;
          if (found !== null) setSourceDuration((d) => d ?? found);
        }
      } finally {
        if (mine === previewRequest.current) setDecoding(false);
      }
    })();
  }, [source?.path, busyElsewhere, previewRound]); // eslint-disable-line react-hooks/exhaustive-deps

  const applySource = (path: string, name: string, duration: number | null, staged: boolean) => {
    const owned = stagedPath.current;
    if (owned && owned !== path) void hostFs.remove(owned).catch(() => undefined);
    stagedPath.current = staged ? path : null;
    const same = path === source?.path;
    if (!same) setRegion(null);
    setSource({ path, name });
    // The same file chosen again keeps the length found for it (by the probe, the preview or
    // its frames counted) when this answer names none.
    setSourceDuration((known) => duration ?? (same ? known : null));
    if (stems.getState().error) void store.resetResult();
  };

  // A path the user chose (or that a split named), prepared by the service; a newer request wins.
  // Answers the source taken, or null when none was (a newer request, or a refusal).
  const takePath = async (picked: string): Promise<TakenSource | null> => {
    const mine = ++sourceRequest.current;
    setStaging(true);
    try {
      const prepared = await prepareStemsSource(picked);
      if (mine !== sourceRequest.current) {
        if (prepared.staged) void hostFs.remove(prepared.path).catch(() => undefined);
        return null;
      }
      const taken = {
        path: prepared.path,
        name: stemsBaseName(prepared.name),
        duration: prepared.durationSeconds,
      };
      applySource(taken.path, taken.name, taken.duration, prepared.staged);
      return taken;
    } catch {
      if (mine !== sourceRequest.current) return null;
      if (picked.startsWith('content://')) {
        couldNotUse("I couldn't read that file. Try choosing it again, or pick a different one.");
        return null;
      }
      const taken = { path: picked, name: stemsBaseName(picked), duration: null };
      applySource(taken.path, taken.name, null, false);
      return taken;
    } finally {
      if (mine === sourceRequest.current) setStaging(false);
    }
  };

  const chooseFile = async (defaultPath?: string): Promise<TakenSource | null> => {
    const picked = await openDialog({
      title: 'Choose an Audio File',
      ...(defaultPath ? { defaultPath } : {}),
      filters: [{ name: 'Audio', extensions: [...STEMS_AUDIO_EXTENSIONS] }],
    });
    if (typeof picked !== 'string') return null;
    return takePath(picked);
  };

  // "Split This Song Again" after a restart: the screen holds no source of its own, so the
  // split's own file is taken again; one the program may no longer read (a pick of the last
  // run) is offered in the file dialog, and one that is gone is said so. Answers the song
  // taken, or null.
  const takeSplitSourceAgain = async (result: StemsResult): Promise<TakenSource | null> => {
    const path = result.sourcePath;
    const againText = `Choose the file of “${result.sourceName}” to split it again.`;
    if (!path || path.includes('stems-inputs')) {
      notifications.show({
        title: 'Choose the Song Again',
        message: `Tamblewick split a copy of this song, which it has removed since. ${againText}`,
        color: 'blue',
      });
      return null;
    }
    let present: boolean;
    try {
      present = await hostFs.exists(path);
    } catch {
      return chooseFile(path);
    }
    if (!present) {
      notifications.show({
        title: 'Choose the Song Again',
        message: `The song is no longer at ${path}. ${againText}`,
        color: 'orange',
      });
      return null;
    }
    return takePath(path);
  };

  // Bytes from somewhere other than a path (a dropped file, a library sample) are staged
  // into the cache folder first; a newer source request wins.
  const stageBytes = useSourceStaging({
    requestCounter: sourceRequest,
    stage: stageStemsSource,
    probe: probeSourceDuration,
    onSelected: (path, name, duration) => applySource(path, name, duration, true),
    onStaleStagedFile: (path) => void hostFs.remove(path).catch(() => undefined),
    onStagingChange: setStaging,
    onError: () => couldNotUse('The file could not be prepared for separation.'),
  });

  const stageDropped = async (files: File[]) => {
    const { song: file, leftOut } = droppedSong(files);
    if (leftOut.length > 0) {
      notifications.show({
        title: filesNotAddedTitle(leftOut.length),
        message: leftOut.map((l) => `${l.filename}: ${l.reason}`).join('\n'),
        color: 'orange',
        style: { whiteSpace: 'pre-line' },
      });
    }
    if (!file) return;
    await stageBytes(file.name, async () => new Uint8Array(await file.arrayBuffer()));
  };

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
          if (stagedPath.current) void hostFs.remove(stagedPath.current).catch(() => undefined);
          stagedPath.current = null;
          forgetSourcePreview();
          setSource(null);
          setSourceDuration(null);
          setRegion(null);
          stems.clearDraft();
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
