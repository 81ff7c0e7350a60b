// The auto-sampler's capture engine on its own, for a browser test that records one note from
// the test synth through the page's real MediaRecorder.
import { AudioRecorderEngine } from '../../ui/auto-sampler/capture/audioRecorder';
import { installTestSynth, SYNTH_OUTPUT_ID } from '../../ui/testing/test-synth/testSynth';

(globalThis as Record<string, unknown>).TamblewickCaptureHarness = {
  AudioRecorderEngine,
  installTestSynth,
  SYNTH_OUTPUT_ID,
};
