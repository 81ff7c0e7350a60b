// Folding of 16-bit surround audio down to stereo, by the speaker layout the channel
// mask names (or the usual layout for the channel count when there is no mask).
import { sessionLog } from '../../core/sessionLog';
import { type ByteSource, clamp, roundHalfUp, toBytes, viewOf } from '../bytes';

const MASK_5_1 = 0x3f;
const MASK_7_1_SDDS = 0xff;
const MASK_7_1_MAIN = 0x63f;

const CENTRE = 0.7071067811865476;
const LFE = 0.5;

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

/** Left and right of one frame; `ch(i)` reads channel i of that frame. */
function mixFrame(layout: Layout, channels: number, ch: (i: number) => number): [number, number] {
  if (layout === 'surround51') {
    return [
      ch(0) + CENTRE * ch(2) + CENTRE * ch(4) + LFE * ch(3),
      ch(1) + CENTRE * ch(2) + CENTRE * ch(5) + LFE * ch(3),
    ];
  }
  if (layout === 'surround71') {
    return [
      ch(0) + CENTRE * ch(2) + CENTRE * (ch(6) + ch(4)) + LFE * ch(3),
      ch(1) + CENTRE * ch(2) + CENTRE * (ch(7) + ch(5)) + LFE * ch(3),
    ];
  }
  let even = 0;
  let odd = 0;
  for (let i = 0; i < channels; i++) {
    if (i % 2 === 0) even += ch(i);
    else odd += ch(i);
  }
  return [even / Math.ceil(channels / 2), odd / Math.floor(channels / 2)];
}

export function downmixS16ToStereo(
  source: ByteSource,
  channels: number,
  channelMask = 0,
): Uint8Array {
  const bytes = toBytes(source);
  if (channels <= 2) return bytes.slice();
  const layout = chooseLayout(channels, channelMask);
  const frames = Math.floor(bytes.length / (channels * 2));
  const inView = viewOf(bytes);
  const out = new Uint8Array(frames * 4);
  const outView = viewOf(out);
  for (let f = 0; f < frames; f++) {
    const base = f * channels * 2;
    const [left, right] = mixFrame(layout, channels, (i) => inView.getInt16(base + i * 2, true));
    outView.setInt16(f * 4, roundHalfUp(clamp(left, -32768, 32767)), true);
    outView.setInt16(f * 4 + 2, roundHalfUp(clamp(right, -32768, 32767)), true);
  }
  return out;
}
