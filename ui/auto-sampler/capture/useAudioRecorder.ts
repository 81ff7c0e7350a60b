// The capture engine as a hook: one engine per owner, operations that keep their identity, and
// a state record that changes only when one of its fields does. Unmounting releases everything.
import { useEffect, useMemo, useState } from 'react';
import {
  AudioRecorderEngine,
  INITIAL_RECORDER_STATE,
  type AudioRecorderState,
} from './audioRecorder';

export function useAudioRecorder() {
  const [state, setState] = useState<AudioRecorderState>(INITIAL_RECORDER_STATE);
  const [engine] = useState(
    () =>
      new AudioRecorderEngine((next) =>
        setState((prev) =>
          (Object.keys(next) as (keyof AudioRecorderState)[]).every((k) => prev[k] === next[k])
            ? prev
            : next,
        ),
      ),
  );
  useEffect(() => () => engine.cleanupResources(), [engine]);
  const operations = useMemo(
    () => ({
      initializeAudioStream: engine.initializeAudioStream.bind(engine),
      recordNote: engine.recordNote.bind(engine),
      setupLevelMonitor: engine.setupLevelMonitor.bind(engine),
      stopLevelMonitor: engine.stopLevelMonitor.bind(engine),
      setMonitorEnabled: engine.setMonitorEnabled.bind(engine),
      cleanupResources: engine.cleanupResources.bind(engine),
    }),
    [engine],
  );
  return useMemo(() => ({ state, ...operations }), [state, operations]);
}
