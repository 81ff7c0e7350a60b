// Fits a patch to a device's audio limits (slots, rate, channels, duration, note and loop
// ranges) and records every change in a loss report.
import {
  conformAssetChannels,
  foldAssetToStereo,
  resolveRegionAudio,
  truncateAsset,
} from './planarAudio';
import type { ResampleEngine } from './offlineResampler';
import { type RateChange, fitRegionValues } from './regionRanges';
import {
  type AudioAsset,
  type ConversionDeviceId,
  type LossReport,
  type Patch,
  type PatchRegion,
  DEVICE_AUDIO_PROFILES,
  LossReportBuilder,
} from './patchModel';

export interface ConformedPatch {
  patch: Patch;
  loss: LossReport;
}

export async function conformPatchToDevice(
  patch: Patch,
  device: ConversionDeviceId,
  engine: ResampleEngine,
): Promise<ConformedPatch> {
  const profile = DEVICE_AUDIO_PROFILES[device];
  const loss = new LossReportBuilder();
  const { maxRegions } = profile;

  const kept = patch.regions.slice(0, maxRegions);
  if (patch.regions.length > maxRegions) {
    const droppedSlots = patch.regions.slice(maxRegions).map((region) => region.slot);
    loss.add(
      'slot_dropped',
      `target holds ${maxRegions} slots; kept the first ${maxRegions} of ${patch.regions.length}, dropped slots ${droppedSlots.join(', ')}`,
      { kept: maxRegions, total: patch.regions.length, droppedSlots },
    );
  }
  const renumber = kept.some((region) => region.slot < 0 || region.slot >= maxRegions);

  const audio = kept.map((region) => resolveRegionAudio(patch, region));
  let targetRate = profile.sampleRate;
  if (profile.maxSampleRate !== undefined) {
    const rates = audio.flatMap((asset) => (asset ? [asset.sampleRate] : []));
    targetRate = rates.length ? Math.min(Math.max(...rates), profile.maxSampleRate) : targetRate;
  }
  const capFrames = Math.trunc(profile.maxDurationSec * targetRate);

  let unresolved = 0;
  let empty = 0;
  const sourceRates: number[] = [];
  let channelsChanged = false;
  const surroundFolded = new Set<number>();
  let cut = false;
  const fitted: { region: PatchRegion; asset: AudioAsset; rate: RateChange }[] = [];
  for (let index = 0; index < kept.length; index++) {
    let asset = audio[index];
    if (!asset) {
      unresolved++;
      continue;
    }
    const rate = { from: asset.sampleRate, to: targetRate };
    if (asset.sampleRate !== targetRate) {
      if (!sourceRates.includes(asset.sampleRate)) sourceRates.push(asset.sampleRate);
      // Audio past the cap is cut anyway; dropping it first keeps a long (or absurdly
      // low-rate) source from rendering into more memory than the page has.
      const sourceCap = Math.ceil(profile.maxDurationSec * asset.sampleRate) + 1;
      asset = await engine.resample(truncateAsset(asset, sourceCap).asset, targetRate);
    }
    const channels = conformAssetChannels(asset, profile.channels);
    channelsChanged ||= channels.changed;
    asset = channels.asset;
    // No device plays more than two channels: a surround source is folded to stereo.
    if (asset.channels.length > 2) {
      surroundFolded.add(asset.channels.length);
      asset = foldAssetToStereo(asset);
    }
    if (!profile.aggregateDurationCap) {
      const truncated = truncateAsset(asset, capFrames);
      cut ||= truncated.cut;
      asset = truncated.asset;
    }
    // no frames left (an empty source, or too short for the new rate): nothing to play
    if (asset.frameCount === 0) {
      empty++;
      continue;
    }
    fitted.push({
      region: { ...kept[index], slot: renumber ? index : kept[index].slot },
      asset,
      rate,
    });
  }

  if (profile.aggregateDurationCap) {
    // The limit holds for the whole patch: later regions get what earlier ones left.
    let remaining = capFrames;
    for (let index = 0; index < fitted.length; index++) {
      if (remaining <= 0) {
        cut = true;
        fitted.splice(index--, 1);
        continue;
      }
      const truncated = truncateAsset(fitted[index].asset, remaining);
      cut ||= truncated.cut;
      remaining -= truncated.asset.frameCount;
      fitted[index].asset = truncated.asset;
    }
  }
  // Notes and loops last, once each zone's rate and length are final.
  const valueChanges: { slot: number; changes: string[] }[] = [];
  const regions = fitted.map(({ region, asset, rate }): PatchRegion => {
    const values = fitRegionValues(region, asset.frameCount, rate);
    if (values.changes.length > 0) {
      valueChanges.push({ slot: values.region.slot, changes: values.changes });
    }
    return { ...values.region, source: { kind: 'detached', asset } };
  });

  if (unresolved > 0) {
    loss.add(
      'metadata_dropped',
      `${unresolved} region(s) had no resolvable audio and were dropped`,
      { regionsDropped: unresolved },
    );
  }
  if (empty > 0) {
    loss.add('metadata_dropped', `${empty} region(s) held no audio and were dropped`, {
      regionsDropped: empty,
    });
  }
  if (sourceRates.length > 0) {
    loss.add('sample_rate_changed', `resampled ${sourceRates.join('/')}Hz -> ${targetRate}Hz`, {
      from: sourceRates,
      to: targetRate,
    });
  }
  if (channelsChanged) {
    loss.add(
      'channels_changed',
      profile.channels === 1 ? 'folded stereo to mono' : 'duplicated mono to stereo',
      { to: profile.channels },
    );
  }
  if (surroundFolded.size > 0) {
    loss.add('channels_changed', `folded ${[...surroundFolded].join('/')} channels to stereo`, {
      to: 2,
    });
  }
  if (cut) {
    loss.add('duration_truncated', `audio capped to ${profile.maxDurationSec}s for the target`, {
      maxDurationSec: profile.maxDurationSec,
    });
  }
  for (const { slot, changes } of valueChanges) {
    loss.add('metadata_dropped', `slot ${slot}: ${changes.join('; ')}`, { slot, changes });
  }
  if (profile.guardSilenceMs !== undefined) {
    loss.add('guard_silence_inserted', `~${profile.guardSilenceMs}ms guard added between zones`, {
      ms: profile.guardSilenceMs,
    });
  }

  return { patch: { ...patch, regions, sharedBuffers: [] }, loss: loss.build() };
}
