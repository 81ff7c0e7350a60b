// Small operations on planar audio assets. Each answers a new asset, or the very same
// asset when there is nothing to change, so callers can tell "changed" by identity.
import type { AudioAsset, Patch, PatchRegion } from './patchModel';

function makeAsset(channels: Float32Array[], sampleRate: number, frameCount: number): AudioAsset {
  return { channels, sampleRate, frameCount };
}

/** The audio a region plays: its own asset, or its frame range of a shared buffer. */
export function resolveRegionAudio(patch: Patch, region: PatchRegion): AudioAsset | undefined {
  const source = region.source;
  if (source.kind === 'detached') return source.asset;
  const shared = patch.sharedBuffers?.find((buffer) => buffer.id === source.bufferId);
  if (!shared) return undefined;
  const { asset } = shared;
  const start = clampInt(source.startFrame, 0, asset.frameCount);
  const end = clampInt(source.endFrame, start, asset.frameCount);
  return makeAsset(
    asset.channels.map((channel) => channel.subarray(start, end)),
    asset.sampleRate,
    end - start,
  );
}

function clampInt(value: number, low: number, high: number): number {
  const whole = Number.isFinite(value) ? Math.trunc(value) : low;
  return Math.min(high, Math.max(low, whole));
}

export function assetToMono(asset: AudioAsset): AudioAsset {
  if (asset.channels.length <= 1) return asset;
  const mono = new Float32Array(asset.frameCount);
  const count = asset.channels.length;
  for (let frame = 0; frame < asset.frameCount; frame++) {
    let sum = 0;
    for (const channel of asset.channels) sum += channel[frame] ?? 0;
    mono[frame] = sum / count;
  }
  return makeAsset([mono], asset.sampleRate, asset.frameCount);
}

export function assetToStereo(asset: AudioAsset): AudioAsset {
  if (asset.channels.length >= 2) return asset;
  const first = asset.channels[0] ?? new Float32Array(asset.frameCount);
  return makeAsset([first.slice(), first.slice()], asset.sampleRate, asset.frameCount);
}

/**
 * More than two channels folded to two: left the mean of the even-numbered channels,
 * right the mean of the odd-numbered ones. Two channels or fewer stay as they are.
 */
export function foldAssetToStereo(asset: AudioAsset): AudioAsset {
  if (asset.channels.length <= 2) return asset;
  const sides = [0, 1].map((parity) => {
    const picked = asset.channels.filter((_, index) => index % 2 === parity);
    const out = new Float32Array(asset.frameCount);
    for (let frame = 0; frame < asset.frameCount; frame++) {
      let sum = 0;
      for (const channel of picked) sum += channel[frame] ?? 0;
      out[frame] = sum / picked.length;
    }
    return out;
  });
  return makeAsset(sides, asset.sampleRate, asset.frameCount);
}

export function conformAssetChannels(
  asset: AudioAsset,
  target: 1 | 2 | 'either',
): { asset: AudioAsset; changed: boolean } {
  if (target === 1 && asset.channels.length > 1)
    return { asset: assetToMono(asset), changed: true };
  if (target === 2 && asset.channels.length < 2) {
    return { asset: assetToStereo(asset), changed: true };
  }
  return { asset, changed: false };
}

/** A copy of frames [start, end); non-finite bounds mean the whole asset. */
export function sliceAssetFrames(asset: AudioAsset, start: number, end: number): AudioAsset {
  const from = clampInt(Number.isFinite(start) ? start : 0, 0, asset.frameCount);
  const to = clampInt(Number.isFinite(end) ? end : asset.frameCount, from, asset.frameCount);
  return makeAsset(
    asset.channels.map((channel) => channel.slice(from, to)),
    asset.sampleRate,
    to - from,
  );
}

export function truncateAsset(
  asset: AudioAsset,
  maxFrames: number,
): { asset: AudioAsset; cut: boolean } {
  if (asset.frameCount <= maxFrames) return { asset, cut: false };
  return { asset: sliceAssetFrames(asset, 0, maxFrames), cut: true };
}

export function padAssetStart(asset: AudioAsset, frames: number): AudioAsset {
  if (!(frames > 0)) return asset;
  const total = asset.frameCount + frames;
  const channels = asset.channels.map((channel) => {
    const padded = new Float32Array(total);
    padded.set(channel.subarray(0, asset.frameCount), frames);
    return padded;
  });
  return makeAsset(channels, asset.sampleRate, total);
}

/** Joins assets end to end in the first asset's layout; missing channels are silence. */
export function concatAssets(assets: readonly AudioAsset[]): AudioAsset {
  if (assets.length === 0) return makeAsset([new Float32Array(0)], 44100, 0);
  const first = assets[0];
  const total = assets.reduce((sum, asset) => sum + asset.frameCount, 0);
  const channels = first.channels.map(() => new Float32Array(total));
  let offset = 0;
  for (const asset of assets) {
    channels.forEach((out, index) => {
      const source = asset.channels[index];
      if (source) out.set(source.subarray(0, asset.frameCount), offset);
    });
    offset += asset.frameCount;
  }
  return makeAsset(channels, first.sampleRate, total);
}

export function msToFrames(milliseconds: number, rate: number): number {
  return Math.floor((milliseconds / 1000) * rate + 0.5);
}
