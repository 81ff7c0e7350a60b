// The timeline's handle on one project player: state for rendering, the position in a ref
// updated every frame without re-rendering, and the scene-transition choice.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../core';
import { ProjectAudioEngine } from './ProjectAudioEngine';
import type { ProjectPlaybackConfig } from './types';

export type SceneTransitionMode = 'onEnd' | 'immediate';

const PHASE_PRECISION = 1e6;

export function useProjectPlayback(
  config: ProjectPlaybackConfig | null,
  onBeforePlay?: () => void,
) {
  const [engine] = useState(() => new ProjectAudioEngine());
  const [isPlaying, setIsPlaying] = useState(false);
  const [isPaused, setIsPaused] = useState(false);
  const [currentTick, setCurrentTick] = useState(0);
  const [currentSceneIndex, setCurrentSceneIndex] = useState(0);
  const [pendingSceneIndex, setPendingSceneIndex] = useState<number | null>(null);
  const [phaseState, setPhase] = useState(0);
  const liveLoopVisualPhaseSeconds = config?.freeRunningLiveLoops ? phaseState : 0;
  const [sceneTransitionMode, setSceneTransitionMode] = useState<SceneTransitionMode>('onEnd');
  const currentTickRef = useRef(0);
  const sceneRef = useRef(0);
  const phaseRef = useRef(0);
  const configRef = useLatest(config);
  const beforePlayRef = useLatest(onBeforePlay);

  const publishState = useCallback(() => {
    const state = engine.getState();
    setIsPlaying(state.isPlaying && !state.isPaused);
    setIsPaused(state.isPaused);
    setCurrentTick(state.currentTick);
    setCurrentSceneIndex(state.currentSceneIndex);
    setPendingSceneIndex(state.pendingSceneIndex);
  }, [engine]);

  useEffect(() => {
    engine.setPositionUpdateCallback((tick, scene, phase) => {
      currentTickRef.current = tick;
      const rounded = Math.round(phase * PHASE_PRECISION) / PHASE_PRECISION;
      if (rounded !== phaseRef.current) {
        phaseRef.current = rounded;
        setPhase(rounded);
      }
      if (scene !== sceneRef.current) {
        sceneRef.current = scene;
        setCurrentSceneIndex(scene);
        setPendingSceneIndex(null);
      }
      setPendingSceneIndex(engine.getState().pendingSceneIndex);
    });
    return () => engine.dispose();
  }, [engine]);

  useEffect(() => {
    if (!config) return;
    engine.setConfig(config);
    // a project that is not free-running has no loop phase to show
    if (!config.freeRunningLiveLoops) phaseRef.current = 0;
  }, [engine, config]);

  const play = useCallback(
    async (fromTick = 0) => {
      beforePlayRef.current?.();
      phaseRef.current = 0;
      setPhase(0);
      await engine.playProject(fromTick, configRef.current ?? undefined);
      publishState();
    },
    [engine, publishState, beforePlayRef, configRef],
  );

  const pause = useCallback(() => {
    engine.pause();
    publishState();
  }, [engine, publishState]);

  const resume = useCallback(async () => {
    await engine.resume();
    publishState();
  }, [engine, publishState]);

  const stop = useCallback(() => {
    beforePlayRef.current?.();
    engine.stop();
    currentTickRef.current = 0;
    publishState();
  }, [engine, publishState, beforePlayRef]);

  const seek = useCallback(
    async (tick: number) => {
      await engine.seek(tick);
      currentTickRef.current = tick;
      publishState();
    },
    [engine, publishState],
  );

  const togglePlayPause = useCallback(async () => {
    const state = engine.getState();
    if (state.isPlaying && !state.isPaused) pause();
    else if (state.isPaused) await resume();
    else await play(currentTickRef.current);
  }, [engine, pause, resume, play]);

  const navigateToScene = useCallback(
    (index: number) => {
      if (sceneTransitionMode === 'immediate') engine.navigateToSceneImmediate(index);
      else engine.navigateToScene(index);
      const state = engine.getState();
      if (!state.isPlaying || state.isPaused) currentTickRef.current = state.currentTick;
      publishState();
    },
    [engine, sceneTransitionMode, publishState],
  );

  const previewSound = useCallback(
    (buffer: AudioBuffer, offsetSeconds = 0, gain = 1) =>
      engine.previewSound(buffer, offsetSeconds, gain),
    [engine],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      engine.stop();
      currentTickRef.current = 0;
      publishState();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [engine, publishState]);

  return {
    engine,
    isPlaying,
    isPaused,
    currentTick,
    currentSceneIndex,
    pendingSceneIndex,
    currentTickRef,
    liveLoopVisualPhaseSeconds,
    previewSound,
    play,
    pause,
    resume,
    stop,
    seek,
    togglePlayPause,
    navigateToScene,
    sceneTransitionMode,
    setSceneTransitionMode,
  };
}
