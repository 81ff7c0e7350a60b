// The guard silence the device keeps before each later zone of a multisample's data.

/** Leading frames that are zero in every byte: the guard silence before a zone. */
export function countLeadingGuardFrames(
  bytes: Uint8Array,
  startByte: number,
  frameCount: number,
  bytesPerFrame: number,
  sampleRate: number,
): number {
  const limit = Math.min(Math.round(0.05 * sampleRate), frameCount - 1);
  let frames = 0;
  while (frames < limit) {
    const at = startByte + frames * bytesPerFrame;
    if (at + bytesPerFrame > bytes.length) break;
    let silent = true;
    for (let i = 0; i < bytesPerFrame && silent; i++) silent = bytes[at + i] === 0;
    if (!silent) break;
    frames++;
  }
  return Math.max(0, frames);
}
