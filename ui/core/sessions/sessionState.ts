// The member list of each session type's state, with the defaults a missing member takes.
import type { SessionType } from './sessionStore';

const STATE_DEFAULTS: Record<SessionType, () => Record<string, unknown>> = {
  autosampler: () => ({ config: {}, samples: [], recordingState: {}, progress: {} }),
  batch_processor: () => ({
    queue: [],
    intake: [],
    globalSettings: {},
    longSampleHandling: {},
    outputMode: {},
    progress: { completedCount: 0, errorCount: 0 },
  }),
  multisample: () => ({ mode: {}, files: [], zones: [], settings: {} }),
};

export function buildSessionState(
  type: SessionType,
  state: Record<string, unknown>,
): Record<string, unknown> {
  const out = STATE_DEFAULTS[type]();
  for (const member of Object.keys(out)) {
    if (state[member] !== undefined) out[member] = state[member];
  }
  return out;
}
