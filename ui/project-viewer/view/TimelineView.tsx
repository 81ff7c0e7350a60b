// The project laid out as an arrangement: toolbar, ruler, one section per group, the
// playhead; plays through the project player and previews single sounds.
import { Stack, useComputedColorScheme } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { audioContextManager, usePlayback } from '../../audio';
import { useTheme } from '../../core';
import {
  GROUP_LETTERS,
  TICKS_PER_BAR,
  normalizeProjectBpm,
  type GroupLetter,
  type ProjectModel,
} from '../../project-codec';
import { padSampleCache, renderPadThumbnails } from '../../waveform';
import { previewSendLevel } from '../engine/previewBus';
import type { CurveIndex, ProjectPlaybackConfig } from '../engine/types';
import { useProjectPlayback } from '../engine/useProjectPlayback';
import { AUTOMATION_PARAMS, type AutomationParam } from '../model/automation';
import { groupFxSendLevels } from '../model/groupMixer';
import { padsByIndex } from '../model/projectAccess';
import { barsPerSceneFromPatterns, timelineSceneCount } from '../model/sceneLengths';
import type { PadLane, TimelineNoteEvent } from '../model/timelineEvents';
import {
  clampZoom,
  computeSceneBoundaries,
  nextZoomStep,
  pixelsToTicks,
  sceneAtTick,
  ticksToPixels,
  zoomToPixelsPerBeat,
} from '../model/timelineMaths';
import { useProjectTimeline } from '../model/useProjectTimeline';
import { GroupSection, groupSectionHeight } from '../rows/GroupSection';
import { TimelinePlayhead } from '../rows/Playheads';
import { SceneOverlays, TimelineRuler as TimelineRulerRow } from '../rows/TimelineRuler';
import { SoundInspector } from '../rows/SoundInspector';
import { HEADER_WIDTH, RULER_HEIGHT } from '../rows/rowLayout';
import type { PreviewRequest, RowContext, RowMenuRequest, SelectedNote } from '../rows/rowContext';
import { RowExportMenu } from '../rows/RowExportMenu';
import { notePreviewId } from '../rows/NoteBlock';
import { usePreviewPlayhead } from '../rows/usePreviewPlayhead';
import { TimelineToolbar } from './TimelineToolbar';
import { FidelityBanner } from './FidelityBanner';
import { PinnedScrollbar } from './PinnedScrollbar';
import { cachedSounds } from './soundSources';
import { planSoundPreview, TimelinePreviews } from './soundPreview';
import {
  RANGE_THROTTLE_MS,
  adjacentLane,
  fitZoom,
  initialTickRange,
  nearestByTick,
  rangeNeedsUpdate,
  visibleTickRange,
} from './visibleRange';

/** Preview playheads follow the audio clock, falling back to the page clock before it exists. */
const audioClockNow = () =>
  audioContextManager.audioContext?.currentTime ?? performance.now() / 1000;

const ALL_PARAMS = new Set<AutomationParam>(AUTOMATION_PARAMS);

const isTextInput = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));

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
  const [viewportWidth, setViewportWidth] = useState(1000);
  const [rangeScroll, setRangeScroll] = useState(0);
  const [waveformKey, setWaveformKey] = useState(0);
  const scroller = useRef<HTMLDivElement>(null);
  const lastRangeUpdate = useRef(0);
  const rangeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Layout
  const sceneCount = timelineSceneCount(project.scenes);
  const barsPerScene = useMemo(
    () => barsPerSceneFromPatterns(project.scenes.slice(0, sceneCount), project.patterns),
    [project, sceneCount],
  );
  const pixelsPerBeat = zoomToPixelsPerBeat(zoom);
  const boundaries = useMemo(
    () => computeSceneBoundaries(sceneCount, pixelsPerBeat, barsPerScene),
    [sceneCount, pixelsPerBeat, barsPerScene],
  );
  const totalTicks = boundaries.length > 0 ? boundaries[boundaries.length - 1].endTick : 0;
  const totalBars = Math.max(1, Math.round(totalTicks / TICKS_PER_BAR));
  const timelineWidth = ticksToPixels(totalTicks, pixelsPerBeat);
  const data = useProjectTimeline(project, barsPerScene, boundaries, expanded);
  const tempo = normalizeProjectBpm(project.settings.bpm);

  // Sounds: a change of the cache or of the theme redraws thumbnails and composites
  const scheme = useComputedColorScheme('light');
  const { activeTheme } = useTheme();
  useEffect(() => padSampleCache.subscribe(() => setWaveformKey((k) => k + 1)), []);
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      renderPadThumbnails(scheme, activeTheme.metadata.id);
      setWaveformKey((k) => k + 1);
    });
    return () => cancelAnimationFrame(frame);
  }, [scheme, activeTheme.metadata.id]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the key stands for the cache's contents
  const sounds = useMemo(() => cachedSounds(), [waveformKey]);

  const curveIndex: CurveIndex = useMemo(
    () =>
      new Map(
        GROUP_LETTERS.map((group) => [
          group,
          new Map(data[group].automationCurves.map((curve) => [curve.ccType, curve])),
        ]),
      ),
    [data],
  );
  const sendLevels = useMemo(() => groupFxSendLevels(project.settings), [project.settings]);

  useEffect(() => {
    onPadLanes?.(
      Object.fromEntries(GROUP_LETTERS.map((g) => [g, data[g].padLanes])) as Record<
        GroupLetter,
        PadLane[]
      >,
    );
  }, [data, onPadLanes]);

  // Playback
  const player = usePlayback();
  const playhead = usePreviewPlayhead(audioClockNow);
  const [previewSounding, setPreviewSounding] = useState(false);
  const [previews] = useState(
    () => new TimelinePreviews(player, () => audioContextManager.getAudioContext()),
  );
  const stopPreviews = useCallback(() => {
    previews.stop();
    playhead.stopPlayhead();
    setPreviewSounding(false);
  }, [previews, playhead]);
  useEffect(() => () => previews.stop(), [previews]);

  const config: ProjectPlaybackConfig = useMemo(
    () => ({
      noteEvents: GROUP_LETTERS.flatMap((g) => data[g].noteEvents),
      ...sounds,
      bpm: project.settings.bpm,
      sceneCount,
      ticksPerScene: barsPerScene.map((bars) => bars * TICKS_PER_BAR),
      automationCurves: Object.fromEntries(GROUP_LETTERS.map((g) => [g, data[g].automationCurves])),
      fxSettings: effectOn ? project.fxSettings : null,
      groupFxSendLevels: sendLevels,
      deviceName: modelName,
      freeRunningLiveLoops: freeRunning,
    }),
    [data, sounds, project, sceneCount, barsPerScene, effectOn, sendLevels, modelName, freeRunning],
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

  const preview = useCallback(
    (request: PreviewRequest) => {
      if (previewsDisabled) return;
      stopPreviews();
      const plan = planSoundPreview(request, sounds);
      setPreviewSounding(true);
      playhead.startPlayhead(request.previewId, plan.duration, plan.rate);
      void previews.start({
        request,
        plan,
        sendLevel: effectOn ? previewSendLevel(sendLevels) : 0,
        fxSettings: project.fxSettings,
        deviceName: modelName,
        onEnd: stopPreviews,
      });
    },
    [
      previewsDisabled,
      stopPreviews,
      sounds,
      playhead,
      previews,
      effectOn,
      sendLevels,
      project,
      modelName,
    ],
  );

  // Visible range, throttled while scrolling
  const range = useMemo(
    () =>
      rangeScroll === 0
        ? initialTickRange(pixelsPerBeat)
        : visibleTickRange(rangeScroll, viewportWidth, pixelsPerBeat),
    [rangeScroll, viewportWidth, pixelsPerBeat],
  );
  // Only the throttled range update re-renders: a state change on every scroll event
  // rebuilt every row each frame and made scrolling a long song stutter.
  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const since = performance.now() - lastRangeUpdate.current;
    if (rangeTimer.current) clearTimeout(rangeTimer.current);
    const apply = () => {
      lastRangeUpdate.current = performance.now();
      const next = element.scrollLeft;
      setRangeScroll((drawnAt) =>
        rangeNeedsUpdate(drawnAt, next, pixelsPerBeat) ? next : drawnAt,
      );
    };
    if (since >= RANGE_THROTTLE_MS) requestAnimationFrame(apply);
    else rangeTimer.current = setTimeout(apply, RANGE_THROTTLE_MS);
  };
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setViewportWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useEffect(() => () => void (rangeTimer.current && clearTimeout(rangeTimer.current)), []);

  const scrollToTick = useCallback(
    (tick: number, ppb = pixelsPerBeat) => {
      const element = scroller.current;
      if (!element) return;
      element.scrollLeft = ticksToPixels(tick, ppb);
      setRangeScroll(element.scrollLeft);
    },
    [pixelsPerBeat],
  );

  const navigateToScene = playback.navigateToScene;
  useEffect(() => {
    if (sceneToOpen === null) return;
    if (sceneToOpen >= 0 && sceneToOpen < boundaries.length) {
      navigateToScene(sceneToOpen);
      scrollToTick(boundaries[sceneToOpen].startTick);
    }
    onSceneOpened();
  }, [sceneToOpen, boundaries, navigateToScene, scrollToTick, onSceneOpened]);

  const changeZoom = (next: number) => setZoom(clampZoom(next));
  const fit = () => {
    const scene = boundaries[playback.currentSceneIndex] ?? boundaries[0];
    if (!scene) return;
    const width = scroller.current?.clientWidth ?? viewportWidth;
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
  const bringIntoView = (tick: number) => {
    const element = scroller.current;
    if (!element) return;
    const x = ticksToPixels(tick, pixelsPerBeat);
    if (x < element.scrollLeft + 180 || x > element.scrollLeft + element.clientWidth - 50) {
      element.scrollLeft = Math.max(0, x - element.clientWidth / 2);
      setRangeScroll(element.scrollLeft);
    }
  };

  const keyState = useRef({ selected, previewSounding, playback, data, zoom });
  useEffect(() => {
    keyState.current = { selected, previewSounding, playback, data, zoom };
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTextInput(event.target)) return;
      const {
        selected: note,
        previewSounding: sounding,
        playback: pb,
        data: d,
        zoom: z,
      } = keyState.current;
      const ctrl = event.ctrlKey || event.metaKey;
      if (event.key === 'Escape') {
        setSelected(null);
        stopPreviews();
        pb.stop();
        return;
      }
      if (event.key === ' ' && !event.shiftKey && !ctrl) {
        if (event.target instanceof HTMLElement && event.target.closest('button, [role="button"]'))
          return;
        event.preventDefault();
        if (sounding) stopPreviews();
        else if (!pb.isPlaying && !pb.isPaused && note) {
          const lane = d[note.group].padLanes.find((l) => l.padAddress === note.padIndex);
          const hit = lane?.events.find((e) => e.tick === note.tick);
          if (hit) selectAndPreview(note, hit);
        } else void pb.togglePlayPause();
        return;
      }
      if ((event.key === '+' || (ctrl && event.key === '=')) && !event.altKey) {
        event.preventDefault();
        setZoom(Math.min(8, z * 1.5));
        return;
      }
      if (event.key === '-' || event.key === '_') {
        event.preventDefault();
        setZoom(Math.max(0.1, z / 1.5));
        return;
      }
      if (ctrl && event.key === '0') {
        event.preventDefault();
        setZoom(1);
        return;
      }
      if (!note || !event.key.startsWith('Arrow')) return;
      const lanes = d[note.group].padLanes.filter((lane) => lane.events.length > 0);
      const lane = lanes.find((l) => l.padAddress === note.padIndex);
      if (!lane) return;
      let target: { lane: PadLane; event: TimelineNoteEvent } | null = null;
      if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        const at = lane.events.findIndex((e) => e.tick === note.tick);
        const next = lane.events[at + (event.key === 'ArrowRight' ? 1 : -1)];
        if (next) target = { lane, event: next };
      } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        const padIndex = adjacentLane(
          lanes.map((l) => l.padAddress),
          note.padIndex,
          event.key === 'ArrowDown' ? 1 : -1,
        );
        const nextLane = lanes.find((l) => l.padAddress === padIndex);
        if (nextLane) {
          const index = nearestByTick(
            nextLane.events.map((e) => e.tick),
            note.tick,
          );
          target = { lane: nextLane, event: nextLane.events[index] };
        }
      }
      if (!target) return;
      event.preventDefault();
      const nextNote = {
        group: note.group,
        padIndex: target.lane.padAddress,
        tick: target.event.tick,
      };
      selectAndPreview(nextNote, target.event);
      bringIntoView(target.event.tick);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- reads the latest state through keyState
  }, [stopPreviews, selectAndPreview]);

  const onWheel = (event: React.WheelEvent) => {
    if (!event.ctrlKey) return;
    const factor = 1 + Math.min(Math.abs(event.deltaY), 80) * 0.03;
    setZoom((z) => clampZoom(event.deltaY < 0 ? z * factor : z / factor));
  };
  useEffect(() => {
    // Ctrl + wheel must not zoom the whole page while over the timeline.
    const element = scroller.current;
    if (!element) return;
    const block = (event: WheelEvent) => event.ctrlKey && event.preventDefault();
    element.addEventListener('wheel', block, { passive: false });
    return () => element.removeEventListener('wheel', block);
  }, []);

  const ctx: RowContext = {
    pixelsPerBeat,
    timelineWidth,
    tempo,
    barsPerScene,
    boundaries,
    visibleRange: range,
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
      const order = [group, ...GROUP_LETTERS.filter((g) => g !== group)];
      for (const g of order) {
        const pad = [...padsByIndex(project.groups[g]).values()].find((p) => p.soundId === soundId);
        if (pad) {
          setInspector({ group: g, padNumber: pad.padNumber });
          return;
        }
      }
    },
    navigateToScene,
    openRowMenu: setRowMenu,
  };

  const heights = GROUP_LETTERS.map((g) =>
    groupSectionHeight(data[g], expanded.has(g), showAll.has(g), ctx),
  );
  const totalHeight = RULER_HEIGHT + heights.reduce((sum, h) => sum + h, 0);
  const inspectorPad = inspector
    ? (project.groups[inspector.group].find((p) => p.padNumber === inspector.padNumber) ?? null)
    : null;

  const toggle = <T,>(set: ReadonlySet<T>, value: T) => {
    const next = new Set(set);
    if (next.has(value)) next.delete(value);
    else next.add(value);
    return next;
  };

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
        previewSounding={previewSounding}
        onTogglePlay={() => void playback.togglePlayPause()}
        onStop={() => {
          stopPreviews();
          playback.stop();
        }}
        zoom={zoom}
        onZoomStep={(direction) => changeZoom(nextZoomStep(zoom, direction))}
        onZoomReset={() => setZoom(1)}
        onFit={fit}
        displayMode={displayMode}
        onDisplayMode={setDisplayMode}
        visibleParams={visibleParams}
        onToggleParam={(param) => setVisibleParams((set) => toggle(set, param))}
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
      <div
        ref={scroller}
        data-testid="timeline-scroll"
        data-tour="project-viewer.timeline"
        // a song runs past the window: the timeline scrolls sideways by design
        data-scrolls-sideways
        onScroll={onScroll}
        onWheel={onWheel}
        style={{
          overflow: 'auto',
          maxHeight: 'calc(100vh - 260px)',
          minHeight: 200,
          border: '1px solid var(--mantine-color-default-border)',
          borderRadius: 4,
        }}
      >
        <div
          style={{
            position: 'relative',
            width: Math.max(timelineWidth + HEADER_WIDTH, 800),
            minHeight: totalHeight,
          }}
          onClick={(event) => {
            const element = scroller.current;
            if (!element) return;
            const x =
              event.clientX -
              element.getBoundingClientRect().left +
              element.scrollLeft -
              HEADER_WIDTH;
            if (x < 0 || event.clientX - element.getBoundingClientRect().left < HEADER_WIDTH)
              return;
            navigateToScene(sceneAtTick(boundaries, pixelsToTicks(x, pixelsPerBeat)));
          }}
        >
          <div
            style={{
              position: 'sticky',
              top: 0,
              zIndex: 4,
              display: 'flex',
              background: 'var(--mantine-color-body)',
            }}
          >
            <div
              style={{
                position: 'sticky',
                left: 0,
                width: HEADER_WIDTH,
                flex: `0 0 ${HEADER_WIDTH}px`,
                background: 'var(--mantine-color-body)',
                zIndex: 5,
              }}
            />
            <TimelineRulerRow ctx={ctx} totalBars={totalBars} />
          </div>
          <div
            style={{
              position: 'absolute',
              left: HEADER_WIDTH,
              top: 0,
              width: timelineWidth,
              height: totalHeight,
              pointerEvents: 'none',
            }}
          >
            <SceneOverlays ctx={ctx} height={totalHeight} />
          </div>
          {GROUP_LETTERS.map((group) => (
            <GroupSection
              key={group}
              ctx={ctx}
              group={group}
              data={data[group]}
              pads={project.groups[group]}
              expanded={expanded.has(group)}
              showAll={showAll.has(group)}
              onToggleExpand={() => setExpanded((set) => toggle(set, group))}
              onToggleShowAll={() => setShowAll((set) => toggle(set, group))}
            />
          ))}
          <TimelinePlayhead
            tick={playback.currentTick}
            tickRef={playback.currentTickRef}
            isPlaying={playback.isPlaying}
            isStopped={!playback.isPlaying && !playback.isPaused}
            pixelsPerBeat={pixelsPerBeat}
            height={totalHeight}
          />
        </div>
      </div>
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
        pad={inspectorPad}
        group={inspector?.group ?? 'a'}
        onClose={() => setInspector(null)}
      />
    </Stack>
  );
}
