// The auto-sampler's public names: its registration, session state, page and panels.
export { registerAutoSampler } from './register';
export { AutoSamplerProvider, useAutoSampler } from './state/AutoSamplerProvider';
export type { AutoSamplerContextValue } from './state/AutoSamplerProvider';
export * from './state/types';
export { buildNoteList, validateAutoSamplerConfig } from './state/config';
export { autoSamplerReducer } from './state/reducer';
export { AutoSamplerPage } from './page/AutoSamplerPage';
export { AutoSamplerConfigPanel } from './panel/AutoSamplerConfigPanel';
export {
  isLoopbackDeviceName,
  describeMediaError,
  buildAudioInputOptions,
  type MediaErrorInfo,
  type AudioInputOption,
} from './inputs/mediaErrors';
export { useInputLevelPreview } from './inputs/useInputLevelPreview';
export { useAudioRecorder } from './capture/useAudioRecorder';
export {
  AudioRecorderEngine,
  RecordingCancelledError,
  isRecordingCancelled,
  type AudioRecorderState,
  type NoteTiming,
  type RecordingPhase,
} from './capture/audioRecorder';
export { AutoSamplerRecordingPanel } from './recording/AutoSamplerRecordingPanel';
export { formatTimeRemaining } from './recording/recordingTexts';
export { processRecording, type ProcessingOptions } from './processing/processRecording';
export { AutoSamplerResults } from './results/AutoSamplerResults';
export { SampleRow, type SampleRowProps } from './results/SampleRow';
export { LoopbackSetupGuide, type LoopbackSetupGuideProps } from './guide/LoopbackSetupGuide';
export { SignalFlowDiagram, SIGNAL_FLOW_STEPS } from './guide/SignalFlowDiagram';
