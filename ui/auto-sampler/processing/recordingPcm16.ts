// The recorder's own 16-bit encoder: limited to full scale, scaled asymmetrically and cut
// toward zero (no rounding, no dither), channels interleaved frame by frame. Kept apart from
// the program's other 16-bit writers because its rounding rule is its own.

export function encodeRecordingPcm16(
  buffer: Pick<AudioBuffer, 'numberOfChannels' | 'length' | 'getChannelData'>,
  channels: number,
): Uint8Array {
  const sources = Array.from({ length: channels }, (_, c) =>
    buffer.getChannelData(Math.min(c, buffer.numberOfChannels - 1)),
  );
  const bytes = new Uint8Array(buffer.length * channels * 2);
  const view = new DataView(bytes.buffer);
  let offset = 0;
  for (let i = 0; i < buffer.length; i++)
    for (const data of sources) {
      const x = Math.max(-1, Math.min(1, data[i]));
      view.setInt16(offset, Math.trunc(x < 0 ? x * 32768 : x * 32767), true);
      offset += 2;
    }
  return bytes;
}
