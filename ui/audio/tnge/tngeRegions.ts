// Zones of a multisample or kit laid one after another in a single data chunk, with
// silent guard frames before every zone but the first.
import type { TngeRegion } from './tngeMetadata';

/** Milliseconds of silence before every zone except the first. */
export const TNGE_GUARD_MS = 20;

export interface TngeRegionInput {
  /** The zone's interleaved PCM bytes. */
  audioData: Uint8Array;
  lokey: number;
  hikey: number;
  rootnote: number;
  /** Frames relative to the zone's first frame; absent or negative means no loop. */
  loopStart?: number;
  loopEnd?: number;
}

export function createTNGERegions(
  inputs: TngeRegionInput[],
  bytesPerFrame: number,
  guardFrames = 0,
): { regions: TngeRegion[]; concatenatedAudio: Uint8Array } {
  if (!Number.isInteger(bytesPerFrame) || bytesPerFrame < 1) {
    throw new Error(
      `createTNGERegions: bytesPerFrame must be a positive integer, got ${bytesPerFrame}`,
    );
  }
  if (!Number.isInteger(guardFrames) || guardFrames < 0) {
    throw new Error(
      `createTNGERegions: guardFrames must be a non-negative integer, got ${guardFrames}`,
    );
  }
  for (const input of inputs) {
    if (input.audioData.length % bytesPerFrame !== 0) {
      throw new Error(
        `createTNGERegions: audio data length ${input.audioData.length} is not a multiple of bytesPerFrame ${bytesPerFrame}`,
      );
    }
  }

  const totalFrames = inputs.reduce(
    (sum, input, i) => sum + input.audioData.length / bytesPerFrame + (i > 0 ? guardFrames : 0),
    0,
  );
  const concatenatedAudio = new Uint8Array(totalFrames * bytesPerFrame);
  const regions: TngeRegion[] = [];
  const absolute = (audioStart: number, point: number | undefined) =>
    point !== undefined && point >= 0 ? audioStart + point : -1;

  let position = 0;
  inputs.forEach((input, i) => {
    const guard = i > 0 ? guardFrames : 0;
    const audioStart = position + guard; // guard frames stay zero
    const frames = input.audioData.length / bytesPerFrame;
    regions.push({
      'sample.start': position,
      'sample.end': audioStart + frames,
      'sample.lokey': input.lokey,
      'sample.hikey': input.hikey,
      'sound.rootnote': input.rootnote,
      'sound.loopstart': absolute(audioStart, input.loopStart),
      'sound.loopend': absolute(audioStart, input.loopEnd),
    });
    concatenatedAudio.set(input.audioData, audioStart * bytesPerFrame);
    position = audioStart + frames;
  });
  return { regions, concatenatedAudio };
}
