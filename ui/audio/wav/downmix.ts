// Folding surround audio down to stereo, by the speaker layout the channel mask names (or the
// usual layout for the channel count when there is none). Each side is a weighted sum whose
// weights add up to 1 (the standard down-mix weights, centre and surrounds at 0.7071, the LFE
// left out), so audio within full scale stays within it: a fold never clips.
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { type ByteSource, clamp, roundHalfUp, toBytes, viewOf } from '../bytes';

const MASK_5_1 = 0x3f;
const MASK_7_1_SDDS = 0xff;
const MASK_7_1_MAIN = 0x63f;

const CENTRE = 0.7071067811865476;

type Layout = 'surround51' | 'surround71' | 'parity';

function chooseLayout(channels: number, mask: number): Layout {
  if (mask !== 0) {
    if (mask === MASK_5_1 && channels === 6) return 'surround51';
    if ((mask === MASK_7_1_SDDS || mask === MASK_7_1_MAIN) && channels === 8) return 'surround71';
    sessionLog(
      'warn',
      `[downmixS16ToStereo] Unrecognised channel mask 0x${mask.toString(16)} for ${channels}ch — using parity-split fallback`,
    );
    return 'parity';
  }
  if (channels === 6) {
    sessionLog(
      'warn',
      '[downmixS16ToStereo] 6ch WAV with no channel mask — assuming 5.1 layout (ch3=LFE)',
    );
    return 'surround51';
  }
  if (channels === 8) {
    sessionLog(
      'warn',
      '[downmixS16ToStereo] 8ch WAV with no channel mask — assuming 7.1 main layout (ch6=SL, ch7=SR)',
    );
    return 'surround71';
  }
  return 'parity';
}

/** Per-channel weights of the left and right sides; each side's weights sum to 1. */
export interface StereoFold {
  left: number[];
  right: number[];
}

function normalised(weights: number[]): number[] {
  const sum = weights.reduce((a, b) => a + b, 0);
  return weights.map((w) => w / sum);
}

/**
 * The weights that fold `channels` (more than two) to stereo. 5.1 (L R C LFE Ls Rs): each side
 * takes its front, the centre and its surround at 0.7071; 7.1 adds its side (or front-of-centre)
 * channel at 0.7071; any other layout takes the mean of the even and of the odd channels.
 */
export function stereoFoldWeights(channels: number, channelMask = 0): StereoFold {
  const layout = chooseLayout(channels, channelMask);
  const left = new Array<number>(channels).fill(0);
  const right = new Array<number>(channels).fill(0);
  if (layout === 'parity') {
    for (let i = 0; i < channels; i++) (i % 2 === 0 ? left : right)[i] = 1;
  } else {
    left[0] = right[1] = 1;
    left[2] = right[2] = CENTRE;
    left[4] = right[5] = CENTRE;
    if (layout === 'surround71') left[6] = right[7] = CENTRE;
  }
  return { left: normalised(left), right: normalised(right) };
}

/** Planar channels folded to two with the weights above; two or fewer come back as they are. */
export function foldChannelsToStereo(
  channels: readonly Float32Array[],
  channelMask = 0,
): Float32Array[] {
  if (channels.length <= 2) return [...channels];
  const { left, right } = stereoFoldWeights(channels.length, channelMask);
  const frames = channels[0].length;
  const sides = [new Float32Array(frames), new Float32Array(frames)];
  channels.forEach((data, c) => {
    const [wl, wr] = [left[c], right[c]];
    for (let f = 0; f < frames; f++) {
      sides[0][f] += wl * data[f];
      sides[1][f] += wr * data[f];
    }
  });
  return sides;
}

export function downmixS16ToStereo(
  source: ByteSource,
  channels: number,
  channelMask = 0,
): Uint8Array {
  const bytes = toBytes(source);
  if (channels <= 2) return bytes.slice();
  const { left, right } = stereoFoldWeights(channels, channelMask);
  const frames = Math.floor(bytes.length / (channels * 2));
  const inView = viewOf(bytes);
  const out = new Uint8Array(frames * 4);
  const outView = viewOf(out);
  for (let f = 0; f < frames; f++) {
    const base = f * channels * 2;
    let l = 0;
    let r = 0;
    for (let i = 0; i < channels; i++) {
      const v = inView.getInt16(base + i * 2, true);
      l += left[i] * v;
      r += right[i] * v;
    }
    outView.setInt16(f * 4, clamp(roundHalfUp(l), -32768, 32767), true);
    outView.setInt16(f * 4 + 2, clamp(roundHalfUp(r), -32768, 32767), true);
  }
  return out;
}
