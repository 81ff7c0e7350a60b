// The sound writes of a restore, in plan order: settings written back where the sound is
// there already, uploads to their slots (a slot written by anyone else meanwhile keeps what
// it holds and the sound takes a free slot), paced for the device, each one recorded for the
// proof that follows. A stop names how far it got.
import { isSampleSlot, type SampleMetadata } from '../../device';
import { sessionLog } from '../../core';
import type { ParsedBackup, ParsedBackupSample, UploadedSampleRecord } from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from '../operations/backupConnection';
import { claimFreeSlot } from './planRestore';
import { hasLoopPoints } from './restoreChecks';
import {
  restoredMetadata,
  sampleDigest,
  type DeviceSound,
  type GatheredInputs,
} from './restoreInputs';
import { cancelledRestore, interruptedText } from './restoreRefusals';
import { RestoreInterruptedError, type RestorePlacement, type RestorePlan } from './restoreTypes';
import { writeRestoredSettings } from './settingsWrite';
import { SlotWatch } from './slotWatch';

const UPLOAD_PAUSE_MS = 500;
const BATCH_PAUSE_MS = 2000;
const BATCH_SIZE = 20;

export const SOUND_WRITES = ['upload', 'relocate', 'overwrite'];

/** Placements that send a sound's bytes. */
export const writtenSounds = (plan: RestorePlan) =>
  plan.placements.filter((p) => SOUND_WRITES.includes(p.kind));

/** Placements that write to the device: sounds, and settings of sounds already there. */
export const deviceWrites = (plan: RestorePlan) =>
  plan.placements.filter((p) => [...SOUND_WRITES, 'settings'].includes(p.kind));

/** The name a restored sound is written under: its own, else its file's, else its slot's. */
export function uploadName(
  slot: number,
  metadata: SampleMetadata | null,
  filename: string,
): string {
  if (typeof metadata?.name === 'string' && metadata.name) return metadata.name;
  const base = filename.slice(filename.lastIndexOf('/') + 1);
  return base.replace(/^\d+\s*/, '').replace(/\.(pcm|wav)$/i, '') || `sample_${slot}`;
}

export interface SoundWriteJob {
  device: BackupDeviceInfo;
  connection: BackupConnection;
  backup: ParsedBackup;
  inputs: GatheredInputs;
  plan: RestorePlan;
  writes: RestorePlacement[];
  totalItems: number;
  totalBytes: number;
  report: ProgressSink;
  sleep(ms: number): Promise<void>;
  control: DeviceWorkControl;
}

export interface SoundsWritten {
  records: UploadedSampleRecord[];
  /** Backup slot to the slot its sound is in now, for the projects' pads. */
  remap: Map<number, number>;
  /** Written sounds whose loop points the device does not take back. */
  loopsLost: number[];
  bytesUploaded: number;
  itemsDone: number;
  settingsLeftSlots: number[];
  settingsOnTakeSlots: number[];
  /** Restored sounds sent to a free slot because their own was written meanwhile. */
  movedAside: number;
  /** Sounds another writer put in slots the plan took as empty. */
  foreignSounds: DeviceSound[];
}

class RanOutOfSlots extends Error {}

export async function writeRestoredSounds(job: SoundWriteJob): Promise<SoundsWritten> {
  const { device, connection, backup, inputs, plan, writes, totalItems, totalBytes } = job;
  const { report, sleep, control } = job;
  const taken = new Set<number>([
    ...inputs.deviceSounds.map((s) => s.slot),
    ...inputs.reservedSlots,
  ]);
  for (const p of plan.placements) if (p.targetSlot !== undefined) taken.add(p.targetSlot);
  // anything else writing meanwhile is read again before the next write, never written over
  const watch = new SlotWatch(
    device,
    connection,
    new Map(inputs.deviceSounds.map((s) => [s.slot, s])),
    taken,
    inputs.zone,
  );
  const done: SoundsWritten = {
    records: [],
    remap: new Map(plan.remap),
    loopsLost: [],
    bytesUploaded: 0,
    itemsDone: 0,
    settingsLeftSlots: [],
    settingsOnTakeSlots: [],
    movedAside: 0,
    foreignSounds: watch.foreignSounds,
  };
  const filledByDevice = new Set<number>();
  const progress = (index: number, message: string) =>
    report({
      phase: 'uploading',
      message,
      currentItem: index + 1,
      totalItems,
      bytesProcessed: done.bytesUploaded,
      totalBytes,
    });
  let doing = 'preparing';
  // A looped sound whose upload was sent: the device may hold it even when its answer is lost.
  let looping: number | null = null;
  try {
    for (const [index, placement] of writes.entries()) {
      const sample = backup.samples.get(placement.backupSlot)!;
      const name = uploadName(placement.backupSlot, sample.metadata, sample.filename);
      const metadata = restoredMetadata(sample, name);
      if (placement.kind === 'settings') {
        doing = `restoring the settings of ${name} in slot ${placement.backupSlot}`;
        progress(index, `Restoring the settings of ${name} in slot ${placement.backupSlot}...`);
        const there = inputs.deviceSounds.find((d) => d.slot === placement.backupSlot)!;
        stopIfCancelled(control);
        const settled = await writeRestoredSettings(
          connection,
          watch,
          there,
          metadata,
          device.soundsFolderId,
        );
        if (settled === 'left') {
          done.settingsLeftSlots.push(placement.backupSlot);
          continue;
        }
        if (settled === 'onTake') done.settingsOnTakeSlots.push(placement.backupSlot);
        done.itemsDone += 1;
        continue;
      }
      let target = placement.targetSlot!;
      if (placement.kind !== 'overwrite' && filledByDevice.has(target)) {
        const next = claimFreeSlot(taken, inputs.zone);
        if (next === undefined)
          throw new RanOutOfSlots(
            `Ran out of free sample slots while restoring ${name}. Projects were not restored.`,
          );
        target = next;
      }
      const aimed = await watch.aim(target, placement.kind === 'overwrite');
      if (!aimed)
        throw new RanOutOfSlots(
          `Ran out of free sample slots while restoring ${name}: slot ${target} was written by something else during the restore. Projects were not restored.`,
        );
      if (aimed.target !== target)
        sessionLog(
          'warn',
          `[SmartRestore] Slot ${target} was written by something else during the restore; ${name} goes to free slot ${aimed.target}`,
        );
      target = aimed.target;
      doing = `writing ${name} to slot ${target}`;
      progress(
        index,
        target === placement.backupSlot
          ? `Uploading ${name} to slot ${target}...`
          : `Uploading ${name} to free slot ${target}...`,
      );
      stopIfCancelled(control);
      if (hasLoopPoints(sample.metadata)) looping = placement.backupSlot;
      const landed = await writeToSlot({
        job,
        watch,
        taken,
        filledByDevice,
        aimed,
        target,
        sample,
        name,
        metadata,
      });
      target = landed.target;
      const actual = isSampleSlot(landed.answer) ? landed.answer : target;
      if (actual !== target) {
        taken.add(actual);
        filledByDevice.add(actual);
        sessionLog(
          'warn',
          `[SmartRestore] Device placed ${name} at slot ${actual} (requested ${target}); updating project references`,
        );
      }
      if (actual === placement.backupSlot) done.remap.delete(placement.backupSlot);
      else done.remap.set(placement.backupSlot, actual);
      done.records.push({
        id: placement.backupSlot,
        slot: actual,
        requested: target,
        name,
        size: sample.data.length,
        overwrite: aimed.overwrite,
        digest: sampleDigest(sample),
      });
      done.bytesUploaded += sample.data.length;
      done.itemsDone += 1;
      if (looping !== null) done.loopsLost.push(looping);
      looping = null;
      await sleep(UPLOAD_PAUSE_MS);
      if (done.records.length % BATCH_SIZE === 0) await sleep(BATCH_PAUSE_MS);
    }
  } catch (error) {
    // Counted as lost either way: if it did not land, restoring again writes it and loses them.
    if (looping !== null) done.loopsLost.push(looping);
    if (control.signal?.aborted) throw cancelledRestore(done.itemsDone, totalItems, done.loopsLost);
    if (error instanceof RanOutOfSlots)
      throw new RestoreInterruptedError(error.message, done.loopsLost);
    sessionLog('error', `[SmartRestore] Restore stopped while ${doing}: ${String(error)}`);
    throw new RestoreInterruptedError(
      interruptedText(error, doing, done.itemsDone, totalItems),
      done.loopsLost,
    );
  } finally {
    watch.dispose();
    done.movedAside = watch.movedAside;
  }
  return done;
}

/**
 * Writes one sound over the sound the plan saw there (none: a slot it took as free). A slot
 * recorded again on the device since keeps that take, and the sound takes a free slot.
 * Answers the slot written and the device's answer (its node id, or the slot).
 */
async function writeToSlot({
  job,
  watch,
  taken,
  filledByDevice,
  aimed,
  target,
  sample,
  name,
  metadata,
}: {
  job: SoundWriteJob;
  watch: SlotWatch;
  taken: Set<number>;
  filledByDevice: Set<number>;
  aimed: { target: number; overwrite: boolean };
  target: number;
  sample: ParsedBackupSample;
  name: string;
  metadata: SampleMetadata;
}): Promise<{ target: number; answer: number }> {
  const { connection, device, inputs } = job;
  for (;;) {
    const planned = aimed.overwrite
      ? inputs.deviceSounds.find((d) => d.slot === target)
      : undefined;
    const seen = planned ? { crc: planned.digest ?? null, size: planned.size } : null;
    let changed = false;
    const slot = target;
    const nodeId = await watch.write(slot, async () => {
      const written = await connection.writeSound({
        slot,
        seen,
        bytes: sample.data,
        name,
        metadata,
        folder: device.soundsFolderId,
        keep: false,
        ifChanged: 'ask',
      });
      changed = written.status === 'changed';
      return written.status === 'written' ? written.nodeId : slot;
    });
    if (!changed) return { target, answer: nodeId };
    const free = claimFreeSlot(taken, inputs.zone);
    if (free === undefined)
      throw new RanOutOfSlots(
        `Ran out of free sample slots while restoring ${name}: slot ${target} holds a sound recorded on the device during the restore, which was kept. Projects were not restored.`,
      );
    sessionLog(
      'warn',
      `[SmartRestore] Slot ${target} holds a sound recorded on the device during the restore; ${name} goes to free slot ${free}`,
    );
    filledByDevice.add(target);
    watch.movedAside += 1;
    target = free;
    aimed.overwrite = false;
  }
}
