// The dry path and master-effect send one sounding preview plays into, shared by the engine's
// own preview and the timeline's.
import { buildFxChain, disposeFxChain } from './fxChains';
import type { FxChain, ProjectPlaybackConfig } from './types';

/** The send level of a preview: the average of the groups', when any is above 0. */
export function previewSendLevel(levels: Record<string, number | undefined>): number {
  const values = Object.values(levels).map((value) => value ?? 0);
  if (!values.some((value) => value > 0)) return 0;
  return values.reduce((sum, value) => sum + value, 0) / values.length;
}

export interface PreviewBus {
  /** The node the preview voice plays into: it reaches the output dry and feeds the effect. */
  input: AudioNode;
  dispose(): void;
}

/** Builds the dry path plus effect send for one preview, or nothing when no effect applies. */
export function buildPreviewBus(
  context: BaseAudioContext,
  sendLevel: number,
  fxSettings: ProjectPlaybackConfig['fxSettings'],
  deviceName: string | undefined,
): PreviewBus | null {
  if (!(sendLevel > 0) || !fxSettings) return null;
  const chain: FxChain | null = buildFxChain(context, fxSettings, deviceName);
  if (!chain) return null;
  const input = context.createGain();
  const send = context.createGain();
  send.gain.value = sendLevel;
  input.connect(context.destination);
  input.connect(send).connect(chain.input);
  chain.output.connect(context.destination);
  return {
    input,
    dispose: () => {
      for (const node of [input, send, chain.output]) {
        try {
          node.disconnect();
        } catch {
          // already disconnected
        }
      }
      disposeFxChain(chain);
    },
  };
}
