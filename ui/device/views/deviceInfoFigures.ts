// The arithmetic and texts of the device information view, kept apart from its layout.
import type { DevicePictureKey } from '../models/deviceModels';

export { devicePicture } from '../models/deviceFamily';
export type DevicePicture = DevicePictureKey | null;

const MB = 1_048_576;

export interface StorageCardFigures {
  usedMb: number;
  capacityMb: number;
  freeMb: number;
  usedPercent: number;
  room: number | null;
  /** The device's sound slots, for "<count> / <slots> samples". */
  slots: number;
}

export function storageCardFigures(
  storageUsed: number | null,
  storageCapacity: number | null,
  storageFree: number | null,
  sampleCount: number | null,
  /** How many sound slots the device's model has. */
  slots: number,
): StorageCardFigures | null {
  if (!storageCapacity || storageCapacity <= 0) return null;
  const used = storageUsed ?? 0;
  const free = storageFree ?? Math.max(0, storageCapacity - used);
  const usedPercent = Math.min(100, (used / storageCapacity) * 100);
  let room: number | null = null;
  const count = sampleCount ?? 0;
  if (count > 0 && free > 0) {
    const slotsLeft = Math.max(0, slots - count);
    const average = used / Math.max(1, count);
    if (slotsLeft > 0 && average > 0) {
      const estimate = Math.min(Math.floor(free / average), slotsLeft);
      room = Number.isFinite(estimate) && estimate > 0 ? estimate : null;
    }
  }
  return {
    usedMb: Math.round(used / MB),
    capacityMb: Math.round(storageCapacity / MB),
    freeMb: Math.round(free / MB),
    usedPercent,
    room,
    slots,
  };
}

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? '' : 's'} ago`;

export function backupAgeText(createdAt: number, now = Date.now()): string {
  const ms = now - createdAt;
  const minutes = Math.floor(ms / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return plural(minutes, 'minute');
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return plural(hours, 'hour');
  const days = Math.floor(hours / 24);
  if (days < 30) return plural(days, 'day');
  const months = Math.floor(days / 30);
  if (months < 12) return plural(months, 'month');
  return plural(Math.max(1, Math.floor(days / 365)), 'year');
}

export type BackupDot = 'green' | 'amber' | 'red';

export function backupDot(createdAt: number | null, now = Date.now()): BackupDot {
  if (createdAt === null) return 'red';
  const days = (now - createdAt) / 86_400_000;
  if (days < 7) return 'green';
  if (days < 30) return 'amber';
  return 'red';
}
