// Entry for a stand-alone browser bundle of the test synth, injected before the page's scripts:
// `TamblewickTestSynth.installTestSynth(window, { refusePermission: false })`.
import { installTestSynth } from './testSynth';

(globalThis as Record<string, unknown>).TamblewickTestSynth = { installTestSynth };
