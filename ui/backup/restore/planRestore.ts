// Deciding, for every backup sample, where it goes on the device: never over a different sound
// unless the user reviewed that slot, never into a read-only factory slot, and never an upload
// of content the device already holds.
import {
  DEFAULT_USER_SAMPLE_SLOT_START,
  MAX_SAMPLE_SLOT,
  sampleSlotsOf,
  getModelSpec,
  readOnlySlotMax,
  resolveDeviceModel,
} from '../../device';
import type {
  CollisionReason,
  RestoreCollision,
  RestoreInputs,
  RestorePlacement,
  RestorePlan,
  RestoreSlotInfo,
  RestoreZone,
} from './restoreTypes';

/** The zone of a model named by its product text, else its SKU; unknown models get defaults. */
export function restoreZoneFor(
  product: string | null | undefined,
  sku?: string | null,
): RestoreZone {
  const model = resolveDeviceModel(product) ?? resolveDeviceModel(sku);
  if (!model) {
    return {
      romLockedMax: 0,
      userSlotStart: DEFAULT_USER_SAMPLE_SLOT_START,
      maxSlot: MAX_SAMPLE_SLOT,
    };
  }
  return {
    romLockedMax: readOnlySlotMax(model),
    userSlotStart: getModelSpec(model).userSampleSlotStart,
    maxSlot: sampleSlotsOf(model).last,
  };
}

export const isRomSlot = (slot: number, zone: RestoreZone) =>
  slot >= 1 && slot <= zone.romLockedMax;

/** User slots first, then the writable slots below them. */
export function freeSlotSearchOrder(zone: RestoreZone): number[] {
  const low = Math.max(1, zone.romLockedMax + 1);
  const start = Math.max(low, zone.userSlotStart);
  const order: number[] = [];
  for (let slot = start; slot <= zone.maxSlot; slot++) order.push(slot);
  for (let slot = low; slot < start; slot++) order.push(slot);
  return order;
}

export function claimFreeSlot(taken: Set<number>, zone: RestoreZone): number | undefined {
  const slot = freeSlotSearchOrder(zone).find((s) => !taken.has(s));
  if (slot !== undefined) taken.add(slot);
  return slot;
}

export function sameSampleContent(a: RestoreSlotInfo, b: RestoreSlotInfo): boolean {
  return (
    a.size === b.size && a.digest !== undefined && b.digest !== undefined && a.digest === b.digest
  );
}

/**
 * Whether the device sound already plays with the settings a restore would write: every settings
 * key the backup sample carries has the same value on the device. Unknown settings on either side
 * count as matching, so only what is known to differ is written again.
 */
export function sameSettings(backup: RestoreSlotInfo, device: RestoreSlotInfo): boolean {
  if (!backup.settings || !device.settings) return true;
  const there = device.settings;
  return Object.entries(backup.settings).every(
    ([key, value]) => JSON.stringify(there[key]) === JSON.stringify(value),
  );
}

function collisionReason(
  backup: RestoreSlotInfo,
  device: RestoreSlotInfo,
  zone: RestoreZone,
): CollisionReason {
  if (isRomSlot(device.slot, zone)) return 'rom';
  if (device.digest === undefined && !device.name) return 'unidentified';
  if (backup.size === device.size && (backup.digest === undefined || device.digest === undefined))
    return 'unverified';
  return 'different';
}

export interface PlanOptions extends RestoreZone {
  overwriteCollisions: boolean;
  overwriteOnly?: ReadonlySet<number>;
  reservedSlots?: ReadonlySet<number>;
}

export function planRestorePlacements(
  backupSamples: readonly RestoreSlotInfo[],
  deviceSounds: readonly RestoreSlotInfo[],
  options: PlanOptions,
): RestorePlan {
  const zone: RestoreZone = options;
  const samples = [...backupSamples].sort((a, b) => a.slot - b.slot);
  const device = new Map(deviceSounds.map((s) => [s.slot, s]));
  const verdicts = new Map<number, RestorePlacement>();
  const collisions: RestoreCollision[] = [];
  for (const sample of samples) {
    const there = device.get(sample.slot);
    if (!there) continue;
    if (sameSampleContent(sample, there)) {
      // The same bytes with other settings (an earlier restore whose settings write was refused,
      // say) get their settings written back; the bytes stay. A read-only factory sound takes
      // no settings: it is the device's own, and the device refuses the write.
      const kind =
        sameSettings(sample, there) || isRomSlot(sample.slot, zone) ? 'skip' : 'settings';
      verdicts.set(sample.slot, { kind, backupSlot: sample.slot, targetSlot: sample.slot });
    } else {
      const reason = collisionReason(sample, there, zone);
      collisions.push({
        slot: sample.slot,
        reason,
        ...(there.name ? { deviceName: there.name } : {}),
      });
    }
  }
  const overwritten = new Set<number>();
  if (options.overwriteCollisions) {
    for (const collision of collisions) {
      if (collision.reason === 'rom' || collision.reason === 'unidentified') continue;
      if (options.overwriteOnly && !options.overwriteOnly.has(collision.slot)) continue;
      verdicts.set(collision.slot, {
        kind: 'overwrite',
        backupSlot: collision.slot,
        targetSlot: collision.slot,
      });
      overwritten.add(collision.slot);
    }
  }
  for (const sample of samples) {
    if (verdicts.has(sample.slot) || sample.digest === undefined) continue;
    const twin = deviceSounds.find(
      (d) =>
        d.slot !== sample.slot &&
        !overwritten.has(d.slot) &&
        sameSampleContent(sample, d) &&
        sameSettings(sample, d),
    );
    if (twin)
      verdicts.set(sample.slot, { kind: 'reuse', backupSlot: sample.slot, targetSlot: twin.slot });
  }
  for (const sample of samples) {
    if (verdicts.has(sample.slot) || device.has(sample.slot) || isRomSlot(sample.slot, zone))
      continue;
    verdicts.set(sample.slot, { kind: 'upload', backupSlot: sample.slot, targetSlot: sample.slot });
  }
  const backupSlots = new Set(samples.map((s) => s.slot));
  const taken = new Set<number>(device.keys());
  for (const slot of options.reservedSlots ?? []) if (!backupSlots.has(slot)) taken.add(slot);
  for (const v of verdicts.values()) if (v.targetSlot !== undefined) taken.add(v.targetSlot);
  const unplaceable: number[] = [];
  for (const sample of samples) {
    if (verdicts.has(sample.slot)) continue;
    const target = claimFreeSlot(taken, zone);
    if (target === undefined) {
      verdicts.set(sample.slot, { kind: 'unplaceable', backupSlot: sample.slot });
      unplaceable.push(sample.slot);
    } else {
      verdicts.set(sample.slot, { kind: 'relocate', backupSlot: sample.slot, targetSlot: target });
    }
  }
  const placements = samples.map((s) => verdicts.get(s.slot)!);
  const sizeOf = new Map(samples.map((s) => [s.slot, s.size]));
  const sum = (kinds: string[]) =>
    placements
      .filter((p) => kinds.includes(p.kind))
      .reduce((total, p) => total + (sizeOf.get(p.backupSlot) ?? 0), 0);
  const remap = new Map<number, number>();
  for (const p of placements)
    if (p.targetSlot !== undefined && p.targetSlot !== p.backupSlot)
      remap.set(p.backupSlot, p.targetSlot);
  return {
    placements,
    remap,
    collisions: collisions.sort((a, b) => a.slot - b.slot),
    unplaceable,
    bytesToUpload: sum(['upload', 'relocate', 'overwrite']),
    bytesSaved: sum(['skip', 'reuse', 'settings']),
  };
}

export function computeRestorePlan(
  inputs: RestoreInputs,
  overwriteCollisions: boolean,
  overwriteOnly?: ReadonlySet<number>,
): RestorePlan {
  return planRestorePlacements(inputs.backupSamples, inputs.deviceSounds, {
    ...inputs.zone,
    overwriteCollisions,
    overwriteOnly,
    reservedSlots: inputs.reservedSlots,
  });
}
