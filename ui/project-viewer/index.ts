// The project viewer's public names: the timeline model and maths, the project player and
// its offline scene functions (which the exports render with), and the viewer's page.
export * from './model/timelineMaths';
export * from './model/padLabels';
export * from './model/automation';
export * from './model/groupMixer';
export {
  type TimelineNoteEvent,
  type PadLane,
  buildGroupNoteEvents,
  buildLiveLoopEvents,
  buildGroupTimelineEvents,
  buildPadLanes,
} from './model/timelineEvents';
export {
  barsPerSceneFromPatterns,
  timelineSceneCount,
  MIN_TIMELINE_SCENES,
} from './model/sceneLengths';
export { normalizeViewerScenes, isFreeRunningLiveProject } from './model/viewerScenes';
export {
  computeProjectTimeline,
  useProjectTimeline,
  type GroupTimelineData,
} from './model/useProjectTimeline';
export type * from './engine/types';
export { ProjectAudioEngine } from './engine/ProjectAudioEngine';
export { scheduleScene, scheduleNoteEvents, stopScheduledScene } from './engine/scheduleScene';
export { computeClipCutoffs } from './engine/voiceRules';
export { mergeLoopEvents } from './engine/mergeLoopEvents';
export { MasterFxType, buildFxChain, disposeFxChain, describeEffect } from './engine/fxChains';
export { renderSceneComposite, type SceneCompositeInputs } from './engine/sceneComposite';
export { useProjectPlayback, type SceneTransitionMode } from './engine/useProjectPlayback';
export { registerProjectViewer } from './register';
