// One push's placement of samples into device sound slots: never over a different sound,
// reusing identical content, retrying refused slots in free user slots, pacing uploads and
// proving them against the device's listing afterwards.
import { crc32 } from '../../core';
import {
  getDeviceCache,
  getModelSpec,
  readOnlySlotMax,
  slotFromFileName,
  type DeviceFileEntry,
  type DeviceModelId,
  type SampleMetadata,
} from '../../device';
import {
  GROUP_LETTERS,
  type ProjectModel,
  type LibrarySample,
  verifyUploadedPlacements,
  type UploadedSampleRecord,
  projectLog,
  type ProjectDeviceConnection,
} from '../../project-codec';
import { readSampleWav, uploadMetadata, type UploadableSample } from './sampleUpload';

const MAX_SAMPLE_SLOT = 999;
const UPLOAD_PAUSE_MS = 500;
const BATCH_PAUSE_MS = 2000;
const BATCH_SIZE = 20;

export interface PushWarning {
  kind: 'skipped' | 'missing' | 'unverified';
  soundId: number;
  /** Pads that play the sound, as "A1", "B12". */
  pads: string[];
  message: string;
}

function isRefusal(error: unknown): error is Error & { deviceMessage?: string } {
  return error instanceof Error && error.name === 'DevicePutInitError';
}

/** Which pads play each sound, for warnings the user can act on. */
export function padsBySound(project: ProjectModel | null): Map<number, string[]> {
  const pads = new Map<number, string[]>();
  for (const group of GROUP_LETTERS) {
    for (const pad of project?.groups[group] ?? []) {
      if (pad.soundId <= 0) continue;
      const list = pads.get(pad.soundId) ?? [];
      list.push(`${group.toUpperCase()}${pad.padNumber}`);
      pads.set(pad.soundId, list);
    }
  }
  return pads;
}

/** One push: the state of the device's sound slots as this push changes them. */
export class SamplePlacer {
  readonly moves = new Map<number, number>();
  readonly records: UploadedSampleRecord[] = [];
  readonly warnings: Array<Omit<PushWarning, 'pads'>> = [];
  uploaded = 0;
  skipped = 0;
  reused = 0;
  private readonly occupied: Set<number>;
  private readonly nodeOf = new Map<number, number>();
  private readonly contentIndex = new Map<number, number>();
  private readonly firstUserSlot: number;
  private readonly romMax: number;

  constructor(
    private readonly connection: ProjectDeviceConnection,
    private readonly soundsFolder: number,
    listing: readonly DeviceFileEntry[],
    readonly ownSlots: ReadonlySet<number>,
    model: DeviceModelId | null,
    private readonly sleep: (ms: number) => Promise<void>,
  ) {
    for (const entry of listing) {
      const slot = entry.isDirectory ? null : slotFromFileName(entry.name);
      if (slot !== null) this.nodeOf.set(slot, entry.nodeId);
    }
    this.occupied = new Set(this.nodeOf.keys());
    this.firstUserSlot = model ? getModelSpec(model).userSampleSlotStart : 900;
    this.romMax = readOnlySlotMax(model);
  }

  get occupiedBefore(): Set<number> {
    return new Set(this.nodeOf.keys());
  }

  async indexDeviceContent(serial: string | null): Promise<void> {
    if (!serial || !this.connection.getFileMetadata) return;
    try {
      const cache = await getDeviceCache(serial);
      for (const file of cache?.files ?? []) {
        const crc = file.metadata?.crc;
        if (file.slot === null || typeof crc !== 'number') continue;
        if (this.nodeOf.get(file.slot) !== file.nodeId || this.contentIndex.has(crc)) continue;
        this.contentIndex.set(crc, file.slot);
      }
    } catch {
      projectLog('warn', 'Device cache unavailable for content reuse');
    }
  }

  private async liveCrc(slot: number): Promise<number | null> {
    const nodeId = this.nodeOf.get(slot);
    if (nodeId === undefined || !this.connection.getFileMetadata) return null;
    try {
      const crc = (await this.connection.getFileMetadata(nodeId))?.crc;
      return typeof crc === 'number' ? crc : null;
    } catch {
      return null;
    }
  }

  private nextFreeUserSlot(): number {
    for (let slot = this.firstUserSlot; slot <= MAX_SAMPLE_SLOT; slot++) {
      if (!this.occupied.has(slot)) {
        this.occupied.add(slot);
        return slot;
      }
    }
    throw new Error('No free user sample slots left on the device');
  }

  /**
   * Writes the sound into a slot this push takes to be empty; answers the slot it landed in. A
   * slot the device filled meanwhile (a take recorded on it) keeps its sound, a copy of which the
   * device service puts in the recycle bin, and the sound goes to the next free slot instead.
   */
  private async upload(
    audio: UploadableSample,
    name: string,
    slot: number,
    metadata: SampleMetadata,
  ): Promise<number> {
    for (let target = slot; ; target = this.nextFreeUserSlot()) {
      const result = await this.connection.writeSound({
        slot: target,
        seen: null,
        bytes: audio.pcm,
        name,
        metadata,
        folder: this.soundsFolder,
        ifChanged: 'ask',
      });
      if (result.status === 'written') return result.nodeId || target;
      this.occupied.add(target);
      projectLog(
        'info',
        `Slot ${target} was filled on the device meanwhile; trying the next free slot`,
      );
    }
  }

  private record(
    soundId: number,
    placed: number,
    requested: number,
    name: string,
    audio: UploadableSample,
    digest: number,
  ) {
    this.occupied.add(placed);
    this.records.push({
      id: soundId,
      slot: placed,
      requested,
      name,
      size: audio.pcm.length,
      overwrite: false,
      digest,
    });
    if (placed !== soundId) this.moves.set(soundId, placed);
    this.uploaded++;
  }

  /** Places one sample; true when it was uploaded (and so is followed by a pause). */
  async place(sample: LibrarySample): Promise<boolean> {
    const soundId = sample.soundId;
    const audio = readSampleWav(sample.wavData);
    if (!audio) {
      projectLog('warn', `Skipping sample ${soundId}: failed to parse WAV`);
      this.warnings.push({
        kind: 'skipped',
        soundId,
        message: `sound ${soundId} was not sent (its WAV could not be read)`,
      });
      return false;
    }
    const name = sample.name || `sample_${soundId}`;
    const storedCrc = sample.metadata?.crc;
    const digest = typeof storedCrc === 'number' ? storedCrc : crc32(audio.pcm);

    const inSlot = this.nodeOf.has(soundId) ? await this.liveCrc(soundId) : null;
    if (inSlot === digest) {
      projectLog(
        'info',
        `Slot ${soundId} already holds identical content (crc match); skipping upload`,
      );
      this.skipped++;
      return false;
    }
    const elsewhere = this.contentIndex.get(digest);
    if (elsewhere !== undefined && elsewhere !== soundId && !this.ownSlots.has(elsewhere)) {
      if ((await this.liveCrc(elsewhere)) === digest) {
        this.moves.set(soundId, elsewhere);
        projectLog(
          'info',
          `Sound ${soundId} already on device at slot ${elsewhere} (crc match); reusing instead of uploading`,
        );
        this.reused++;
        return false;
      }
    }

    const metadata = uploadMetadata(audio, name, sample.metadata);
    let target = soundId;
    let refusedText: string | null = null;
    if (soundId >= 1 && soundId <= this.romMax) refusedText = 'device rejected';
    else if (this.occupied.has(soundId)) {
      // The slot holds another sound (on the device before, or placed by this push): keep it.
      target = this.nextFreeUserSlot();
      projectLog(
        'info',
        `Slot ${soundId} holds a different sound; placing sound ${soundId} in free slot ${target} instead of replacing it`,
      );
    }
    if (refusedText === null) {
      try {
        const placed = await this.upload(audio, name, target, metadata);
        this.record(soundId, placed, target, name, audio, digest);
        if (placed !== soundId) {
          projectLog(
            'info',
            `Device placed sound ${soundId} at slot ${placed}; updating project references`,
          );
        }
        return true;
      } catch (error) {
        if (!isRefusal(error)) throw error;
        refusedText = error.deviceMessage || 'device rejected';
      }
    }
    const retry = this.nextFreeUserSlot();
    projectLog(
      'info',
      `Slot ${target} not writable (${refusedText}); retrying in user slot ${retry}`,
    );
    const placed = await this.upload(audio, name, retry, metadata);
    this.record(soundId, placed, retry, name, audio, digest);
    if (placed !== retry) {
      projectLog('info', `Device placed sound ${soundId} at slot ${placed} (requested ${retry})`);
    }
    return true;
  }

  async placeAll(samples: readonly LibrarySample[], onStep: (i: number) => void): Promise<void> {
    for (let i = 0; i < samples.length; i++) {
      onStep(i);
      if (!(await this.place(samples[i]))) continue;
      await this.sleep(UPLOAD_PAUSE_MS);
      if ((i + 1) % BATCH_SIZE === 0) await this.sleep(BATCH_PAUSE_MS);
    }
  }

  /** Reads the listing back and corrects or reports every upload that is not where believed. */
  async verify(before: ReadonlySet<number>): Promise<void> {
    if (this.records.length === 0) return;
    let listing: DeviceFileEntry[];
    try {
      listing = await this.connection.listFiles(this.soundsFolder);
    } catch {
      projectLog(
        'warn',
        'Could not re-list sounds to verify uploads; references may not match actual placement',
      );
      for (const record of this.records) {
        this.warnings.push({
          kind: 'unverified',
          soundId: record.id,
          message: `sound ${record.id} could not be checked on the device`,
        });
      }
      return;
    }
    const check = verifyUploadedPlacements(this.records, listing, before);
    for (const [id, slot] of check.moved) {
      const record = this.records.find((r) => r.id === id)!;
      projectLog(
        'warn',
        `Sound ${id} ("${record.name}") actually landed at slot ${slot} (believed ${record.slot}); corrected from the live listing`,
      );
      if (slot === id) this.moves.delete(id);
      else this.moves.set(id, slot);
    }
    for (const { record, reason, matches } of check.missing) {
      if (reason === 'ambiguous') {
        const what =
          matches > 1 ? `${matches} listed slots` : 'a slot also claimed by another upload';
        projectLog(
          'error',
          `Sound ${record.id} ("${record.name}") is not at its expected slot ${record.slot} and its truncated name matches ${what} — too ambiguous to correct; the pad may be silent`,
        );
      } else {
        projectLog(
          'error',
          `Sound ${record.id} ("${record.name}") was uploaded without error but is NOT in the device listing (expected slot ${record.slot}) — the device discarded it; the pad will be silent`,
        );
      }
      this.warnings.push({
        kind: 'missing',
        soundId: record.id,
        message: `sound ${record.id} did not persist on the device`,
      });
    }
    if (check.missing.length > 0) {
      projectLog(
        'error',
        `${check.missing.length} of ${this.records.length} uploaded sound(s) did not persist on the device: ${check.missing.map((m) => m.record.id).join(', ')}`,
      );
    }
    // A match resting on size alone while another upload has the same size is proved by the
    // device's own digest of the file.
    for (const { record, slot } of check.needsProof) {
      if ((await this.liveCrcOfListed(listing, slot)) !== record.digest) {
        this.warnings.push({
          kind: 'unverified',
          soundId: record.id,
          message: `sound ${record.id} could not be confirmed in slot ${slot}`,
        });
      }
    }
  }

  private async liveCrcOfListed(
    listing: readonly DeviceFileEntry[],
    slot: number,
  ): Promise<number | null> {
    const entry = listing.find((e) => !e.isDirectory && slotFromFileName(e.name) === slot);
    if (!entry || !this.connection.getFileMetadata) return null;
    try {
      const crc = (await this.connection.getFileMetadata(entry.nodeId))?.crc;
      return typeof crc === 'number' ? crc : null;
    } catch {
      return null;
    }
  }
}
