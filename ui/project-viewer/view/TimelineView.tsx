// The project laid out as an arrangement: toolbar, ruler, one section per group, the
// playhead; plays through the project player and previews single sounds.
import { Stack } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  GROUP_LETTERS,
  normalizeProjectBpm,
  type GroupLetter,
  type ProjectModel,
} from '../../project-codec';
import { useProjectPlayback } from '../engine/useProjectPlayback';
import { AUTOMATION_PARAMS, type AutomationParam } from '../model/automation';
import { groupFxSendLevels } from '../model/groupMixer';
import type { PadLane, TimelineNoteEvent } from '../model/timelineEvents';
import { clampZoom, nextZoomStep, zoomToPixelsPerBeat } from '../model/timelineMaths';
import { useProjectTimeline } from '../model/useProjectTimeline';
import { groupSectionHeight } from '../rows/GroupSection';
import { RULER_HEIGHT } from '../rows/rowLayout';
import type { RowContext, RowMenuRequest, SelectedNote } from '../rows/rowContext';
import { RowExportMenu } from '../rows/RowExportMenu';
import { notePreviewId } from '../rows/NoteBlock';
import { SoundInspector } from '../rows/SoundInspector';
import { FidelityBanner } from './FidelityBanner';
import { PinnedScrollbar } from './PinnedScrollbar';
import { TimelineCanvas } from './TimelineCanvas';
import {
  curveIndexOf,
  inspectedPad,
  padLanesOf,
  padPlayingSound,
  sceneLayout,
  timelineExtent,
  timelinePlaybackConfig,
  toggled,
} from './timelineLayout';
import { TimelineToolbar } from './TimelineToolbar';
import { useTimelineKeys } from './useTimelineKeys';
import { usePreview, useTimelinePreviewPlayer } from './useTimelinePreviews';
import { useTimelineScroll } from './useTimelineScroll';
import { useTimelineSounds } from './useTimelineSounds';
import { fitZoom } from './visibleRange';

const ALL_PARAMS = new Set<AutomationParam>(AUTOMATION_PARAMS);

export interface TimelineViewProps {
  project: ProjectModel;
  freeRunning: boolean;
  modelName: string;
  sceneToOpen: number | null;
  onSceneOpened(): void;
  onPadLanes?(lanes: Record<GroupLetter, PadLane[]>): void;
  /** Row menus: MIDI of a pad (or −1 for the group) and WAV of a group or pad, 0-based scene. */
  onExportMidi?(group: GroupLetter, padIndex: number, scene: number | null): void;
  onExportWav?(
    group: GroupLetter,
    pad: { padIndex: number; soundName?: string } | null,
    scene: number | null,
  ): void;
}

export function TimelineView({
  project,
  freeRunning,
  modelName,
  sceneToOpen,
  onSceneOpened,
  onPadLanes,
  onExportMidi,
  onExportWav,
}: TimelineViewProps) {
  const [rowMenu, setRowMenu] = useState<RowMenuRequest | null>(null);
  const [zoom, setZoom] = useState(1);
  const [visibleParams, setVisibleParams] = useState<ReadonlySet<AutomationParam>>(ALL_PARAMS);
  const [displayMode, setDisplayMode] = useState<'overlay' | 'lanes'>('overlay');
  const [pianoRoll, setPianoRoll] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<GroupLetter>>(new Set(GROUP_LETTERS));
  const [showAll, setShowAll] = useState<ReadonlySet<GroupLetter>>(new Set());
  const [effectOn, setEffectOn] = useState(true);
  const [selected, setSelected] = useState<SelectedNote | null>(null);
  const [inspector, setInspector] = useState<{ group: GroupLetter; padNumber: number } | null>(
    null,
  );

  // Layout
  const layout = useMemo(() => sceneLayout(project), [project]);
  const pixelsPerBeat = zoomToPixelsPerBeat(zoom);
  const extent = useMemo(() => timelineExtent(layout, pixelsPerBeat), [layout, pixelsPerBeat]);
  const { boundaries } = extent;
  const data = useProjectTimeline(project, layout.barsPerScene, boundaries, expanded);
  const tempo = normalizeProjectBpm(project.settings.bpm);
  const scroll = useTimelineScroll(pixelsPerBeat);
  const { scroller, scrollToTick } = scroll;

  const { sounds, waveformKey } = useTimelineSounds();
  const curveIndex = useMemo(() => curveIndexOf(data), [data]);
  const sendLevels = useMemo(() => groupFxSendLevels(project.settings), [project.settings]);
  useEffect(() => onPadLanes?.(padLanesOf(data)), [data, onPadLanes]);

  // Playback
  const previewPlayer = useTimelinePreviewPlayer();
  const { playhead, stop: stopPreviews } = previewPlayer;
  const config = useMemo(
    () =>
      timelinePlaybackConfig({
        project,
        data,
        layout,
        sounds,
        effectOn,
        sendLevels,
        modelName,
        freeRunning,
      }),
    [data, sounds, project, layout, effectOn, sendLevels, modelName, freeRunning],
  );
  const playback = useProjectPlayback(config, stopPreviews);
  const previewsDisabled = playback.isPlaying || playback.isPaused;

  // Switching the effect while playing restarts from the same tick with the new chain.
  const restartAt = useRef<number | null>(null);
  const changeEffect = (on: boolean) => {
    if (playback.isPlaying || playback.isPaused) {
      restartAt.current = playback.currentTickRef.current;
      playback.stop();
    }
    setEffectOn(on);
  };
  useEffect(() => {
    if (restartAt.current === null) return;
    const tick = restartAt.current;
    restartAt.current = null;
    void playback.play(tick);
  }, [config, playback]);

  const preview = usePreview(previewPlayer, previewsDisabled, {
    sounds,
    effectOn,
    sendLevels,
    fxSettings: project.fxSettings,
    modelName,
  });

  const navigateToScene = playback.navigateToScene;
  useEffect(() => {
    if (sceneToOpen === null) return;
    if (sceneToOpen >= 0 && sceneToOpen < boundaries.length) {
      navigateToScene(sceneToOpen);
      scrollToTick(boundaries[sceneToOpen].startTick);
    }
    onSceneOpened();
  }, [sceneToOpen, boundaries, navigateToScene, scrollToTick, onSceneOpened]);

  const fit = () => {
    const scene = boundaries[playback.currentSceneIndex] ?? boundaries[0];
    if (!scene) return;
    const width = scroller.current?.clientWidth ?? scroll.viewportWidth;
    const nextZoom = fitZoom(width, scene.durationTicks / 96);
    setZoom(nextZoom);
    requestAnimationFrame(() => scrollToTick(scene.startTick, zoomToPixelsPerBeat(nextZoom)));
  };

  // Selection and keyboard walking
  const selectAndPreview = useCallback(
    (note: SelectedNote, event: TimelineNoteEvent) => {
      setSelected(note);
      const buffer = sounds.getAudioBuffer(event.soundId);
      if (buffer) {
        preview({
          buffer,
          midiNote: event.midiNote,
          soundId: event.soundId,
          previewId: notePreviewId(event),
          trimStart: event.trimStart,
          trimLength: event.trimLength,
          group: note.group,
        });
      }
    },
    [sounds, preview],
  );
  useTimelineKeys(
    {
      selected,
      previewSounding: previewPlayer.sounding,
      playing: playback.isPlaying,
      paused: playback.isPaused,
      data,
      zoom,
    },
    {
      clearSelection: () => setSelected(null),
      stopPreviews,
      stopPlayback: playback.stop,
      togglePlay: () => void playback.togglePlayPause(),
      setZoom,
      selectAndPreview,
      bringIntoView: scroll.bringIntoView,
    },
  );

  const ctx: RowContext = {
    pixelsPerBeat,
    timelineWidth: extent.width,
    tempo,
    barsPerScene: layout.barsPerScene,
    boundaries,
    visibleRange: scroll.range,
    currentScene: playback.currentSceneIndex,
    pendingScene: playback.pendingSceneIndex,
    previewsDisabled,
    playhead,
    selectedNote: selected,
    waveformKey,
    freeRunning,
    loopPhaseSeconds: playback.liveLoopVisualPhaseSeconds,
    visibleParams,
    displayMode,
    pianoRoll,
    sounds,
    curveIndex,
    preview,
    selectNote: selectAndPreview,
    openInspector: (group, soundId) => {
      const pad = padPlayingSound(project, group, soundId);
      if (pad) setInspector(pad);
    },
    navigateToScene,
    openRowMenu: setRowMenu,
  };

  const totalHeight =
    RULER_HEIGHT +
    GROUP_LETTERS.reduce(
      (sum, g) => sum + groupSectionHeight(data[g], expanded.has(g), showAll.has(g), ctx),
      0,
    );

  return (
    <Stack gap="sm">
      <FidelityBanner
        onDismissed={() =>
          scroller.current?.parentElement?.querySelector<HTMLElement>('button')?.focus()
        }
      />
      <TimelineToolbar
        isPlaying={playback.isPlaying}
        isPaused={playback.isPaused}
        previewSounding={previewPlayer.sounding}
        onTogglePlay={() => void playback.togglePlayPause()}
        onStop={() => {
          stopPreviews();
          playback.stop();
        }}
        zoom={zoom}
        onZoomStep={(direction) => setZoom(clampZoom(nextZoomStep(zoom, direction)))}
        onZoomReset={() => setZoom(1)}
        onFit={fit}
        displayMode={displayMode}
        onDisplayMode={setDisplayMode}
        visibleParams={visibleParams}
        onToggleParam={(param) => setVisibleParams((set) => toggled(set, param))}
        onShowAllParams={(show) => setVisibleParams(show ? ALL_PARAMS : new Set())}
        pianoRoll={pianoRoll}
        onTogglePianoRoll={() => setPianoRoll((on) => !on)}
        transitionMode={playback.sceneTransitionMode}
        onTransitionMode={playback.setSceneTransitionMode}
        fxSettings={project.fxSettings}
        deviceName={modelName}
        effectOn={effectOn}
        onEffectOn={changeEffect}
      />
      <TimelineCanvas
        scroll={scroll}
        ctx={ctx}
        project={project}
        data={data}
        totalBars={extent.totalBars}
        totalHeight={totalHeight}
        expanded={expanded}
        showAll={showAll}
        onToggleExpand={(group) => setExpanded((set) => toggled(set, group))}
        onToggleShowAll={(group) => setShowAll((set) => toggled(set, group))}
        onWheelZoom={(factor, zoomIn) =>
          setZoom((z) => clampZoom(zoomIn ? z * factor : z / factor))
        }
        playhead={{
          tick: playback.currentTick,
          tickRef: playback.currentTickRef,
          isPlaying: playback.isPlaying,
          isPaused: playback.isPaused,
        }}
      />
      <PinnedScrollbar scroller={scroller} />
      <RowExportMenu
        request={rowMenu}
        onClose={() => setRowMenu(null)}
        actions={{
          exportMidi: (r) => onExportMidi?.(r.group, r.padIndex ?? -1, r.scene),
          exportWav: (r) =>
            onExportWav?.(
              r.group,
              r.kind === 'pad' ? { padIndex: r.padIndex ?? 0, soundName: r.soundName } : null,
              r.scene,
            ),
        }}
      />
      <SoundInspector
        pad={inspectedPad(project, inspector)}
        group={inspector?.group ?? 'a'}
        onClose={() => setInspector(null)}
      />
    </Stack>
  );
}
