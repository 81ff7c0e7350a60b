// One push's placement of samples into device sound slots: first a survey that writes nothing
// (what each slot the project needs holds now, against the library's copy), then the placement
// it decided: never over a different sound, reusing identical content, retrying refused slots in
// free user slots, pacing uploads and proving them against the device's listing afterwards.
import { crc32 } from '../../core';
import {
  getDeviceCache,
  getModelSpec,
  mendSoundRecord,
  modelValues,
  sampleSlotsOf,
  type ModelValues,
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
  readSoundListing,
  verifyUploadedPlacements,
  type UploadedSampleRecord,
  projectLog,
  type ProjectDeviceConnection,
} from '../../project-codec';
import { readSampleWav, uploadMetadata, type UploadableSample } from './sampleUpload';

const UPLOAD_PAUSE_MS = 500;
const BATCH_PAUSE_MS = 2000;
const BATCH_SIZE = 20;

export interface PushWarning {
  /**
   * `lacking`: the library has no copy of the sound; its pads play what the slot holds.
   * `moved`: its slot was recorded into on the device during the push; the sound went to
   * another slot and its pads play it there.
   */
  kind: 'skipped' | 'missing' | 'unverified' | 'lacking' | 'moved';
  soundId: number;
  /** Pads that play the sound, as "A1", "B12". */
  pads: string[];
  message: string;
}

/** What the device holds in a slot, as this push read it: the record a write there states. */
export interface SlotSound {
  slot: number;
  nodeId: number;
  /** The sound's name on the device, or null when it has none. */
  name: string | null;
  /** The device's checksum of the sound, or null when its record has none. */
  crc: number | null;
  size: number;
}

/** Where the survey puts one library sample. */
export type Placement =
  /** The slot holds identical content already. */
  | { kind: 'same' }
  /** Identical content in another slot: the pads point there. */
  | { kind: 'reuse'; slot: number }
  /** The slot is free: the sample goes home. */
  | { kind: 'home' }
  /** A read-only factory slot of the model: the sample goes to a free slot. */
  | { kind: 'readOnly' }
  /** The slot holds another sound, which stays: the sample goes to a free slot. */
  | { kind: 'elsewhere'; holds: SlotSound }
  /** Its WAV cannot be read: it is not sent. */
  | { kind: 'unreadable' };

export interface PlannedSample {
  sample: LibrarySample;
  placement: Placement;
  audio: UploadableSample | null;
  digest: number;
  name: string;
}

/** The digest a sample is known by: its stored device checksum, else the CRC of its PCM. */
export function sampleDigest(sample: LibrarySample, audio: UploadableSample): number {
  const stored = sample.metadata?.crc;
  return typeof stored === 'number' ? stored : crc32(audio.pcm);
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

/** What the push says of a sound whose slot was recorded into on the device during it. */
function movedWarning(
  soundId: number,
  filled: ReadonlyArray<{ slot: number; kept: boolean }>,
  landed: number,
): Omit<PushWarning, 'pads'> {
  const slots = filled.map((f) => f.slot);
  const one = slots.length === 1;
  const copies = filled.every((f) => f.kept)
    ? ` (${one ? 'a copy is' : 'copies are'} in the recycle bin)`
    : '';
  return {
    kind: 'moved',
    soundId,
    message: `sound ${soundId} went to slot ${landed}: ${one ? 'slot' : 'slots'} ${slots.join(', ')} ${one ? 'holds a sound' : 'hold sounds'} recorded on the device during the push, which ${one ? 'was' : 'were'} kept${copies}`,
  };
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
  /** The listing's sound entries by slot. */
  private readonly listed = new Map<number, DeviceFileEntry>();
  private readonly listedNames: ReadonlyMap<number, string>;
  /** Each slot's record as first read: what the survey saw is what the writes state. */
  private readonly seen = new Map<number, Promise<SlotSound | null>>();
  private readonly contentIndex = new Map<number, number>();
  private readonly firstUserSlot: number;
  /** The model's highest sound slot. */
  private readonly lastSlot: number;
  private readonly romMax: number;
  /** What the model takes: a record is mended to it (name, unknown keys) before it is written. */
  private readonly values: ModelValues;
  /** What was mended on the way, one clause per sound. */
  readonly mended: string[] = [];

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
      if (slot !== null) this.listed.set(slot, entry);
    }
    this.occupied = new Set(this.listed.keys());
    this.listedNames = readSoundListing(listing).names;
    this.firstUserSlot = model ? getModelSpec(model).userSampleSlotStart : 900;
    this.lastSlot = sampleSlotsOf(model).last;
    this.romMax = readOnlySlotMax(model);
    this.values = modelValues(model);
  }

  get occupiedBefore(): Set<number> {
    return new Set(this.listed.keys());
  }

  async indexDeviceContent(serial: string | null): Promise<void> {
    if (!serial || !this.connection.getFileMetadata) return;
    try {
      const cache = await getDeviceCache(serial);
      for (const file of cache?.files ?? []) {
        const crc = file.metadata?.crc;
        if (file.slot === null || typeof crc !== 'number') continue;
        if (this.listed.get(file.slot)?.nodeId !== file.nodeId || this.contentIndex.has(crc))
          continue;
        this.contentIndex.set(crc, file.slot);
      }
    } catch {
      projectLog('warn', 'Device cache unavailable for content reuse');
    }
  }

  /** What the device holds in `slot` (null: nothing), read once for the whole push. */
  soundIn(slot: number): Promise<SlotSound | null> {
    let known = this.seen.get(slot);
    if (!known) {
      known = this.readSlot(slot);
      this.seen.set(slot, known);
    }
    return known;
  }

  private async readSlot(slot: number): Promise<SlotSound | null> {
    const entry = this.listed.get(slot);
    if (!entry) return null;
    let metadata: SampleMetadata | null = null;
    try {
      metadata = (await this.connection.getFileMetadata?.(entry.nodeId)) ?? null;
    } catch {
      metadata = null;
    }
    const name = typeof metadata?.name === 'string' && metadata.name ? metadata.name : null;
    return {
      slot,
      nodeId: entry.nodeId,
      name: name ?? this.listedNames.get(slot) ?? null,
      crc: typeof metadata?.crc === 'number' ? metadata.crc : null,
      size: entry.size,
    };
  }

  /** Keeps `slots` out of the free slots handed out: the project's pads play what lands there. */
  reserve(slots: Iterable<number>): void {
    for (const slot of slots) this.occupied.add(slot);
  }

  /** Whether `slot` lies in the model's read-only factory range. */
  isReadOnly(slot: number): boolean {
    return slot >= 1 && slot <= this.romMax;
  }

  private nextFreeUserSlot(): number {
    for (let slot = this.firstUserSlot; slot <= this.lastSlot; slot++) {
      if (!this.occupied.has(slot)) {
        this.occupied.add(slot);
        return slot;
      }
    }
    throw new Error('No free user sample slots left on the device');
  }

  /**
   * The push's one write of a sound into a slot, through the device service's conditional
   * write: it states what the push saw there (`seen`; null for a slot it saw empty), and the
   * service reads the slot again under the write gate. A slot that holds another sound than
   * seen (a take recorded on the device meanwhile) keeps it, a copy of which the service puts
   * in the recycle bin, and the sound goes to the next free slot instead; answers the slot it
   * landed in.
   */
  private async writeSound(
    audio: UploadableSample,
    name: string,
    slot: number,
    seen: SlotSound | null,
    metadata: SampleMetadata,
    soundId: number,
  ): Promise<number> {
    let stated: SlotSound | null = seen;
    /** The slots filled on the device meanwhile that this sound was meant for. */
    const filled: Array<{ slot: number; kept: boolean }> = [];
    for (let target = slot; ;) {
      const result = await this.connection.writeSound({
        slot: target,
        seen: stated && stated.slot === target ? { crc: stated.crc, size: stated.size } : null,
        nodeId: stated && stated.slot === target ? stated.nodeId : undefined,
        bytes: audio.pcm,
        name,
        metadata,
        folder: this.soundsFolder,
        ifChanged: 'ask',
      });
      if (result.status === 'written') {
        const landed = result.nodeId || target;
        if (filled.length > 0) this.warnings.push(movedWarning(soundId, filled, landed));
        return landed;
      }
      stated = null;
      // emptied on the device meanwhile: free, and the sound goes there after all
      if (result.status === 'changed' && result.current === null) continue;
      this.occupied.add(target);
      filled.push({ slot: target, kept: result.status === 'changed' && result.kept });
      projectLog(
        'info',
        `Slot ${target} was filled on the device meanwhile; trying the next free slot`,
      );
      target = this.nextFreeUserSlot();
    }
  }

  /** The slots this push wrote sounds into so far, in the order written. */
  get writtenSlots(): number[] {
    return this.records.map((r) => r.slot);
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

  /**
   * Where each sample would go, without writing anything: what the survey returns is what
   * `placeAll` then does. A slot holding another sound is kept and the sample planned for a
   * free slot; identical content is skipped or reused.
   */
  async survey(samples: readonly LibrarySample[]): Promise<PlannedSample[]> {
    const planned: PlannedSample[] = [];
    for (const sample of samples) planned.push(await this.plan(sample));
    return planned;
  }

  private async plan(sample: LibrarySample): Promise<PlannedSample> {
    const soundId = sample.soundId;
    const audio = readSampleWav(sample.wavData);
    const name = sample.name || `sample_${soundId}`;
    if (!audio) return { sample, audio, digest: 0, name, placement: { kind: 'unreadable' } };
    const digest = sampleDigest(sample, audio);
    const at = (placement: Placement): PlannedSample => ({
      sample,
      audio,
      digest,
      name,
      placement,
    });
    const inSlot = await this.soundIn(soundId);
    if (inSlot && inSlot.crc === digest) return at({ kind: 'same' });
    const elsewhere = this.contentIndex.get(digest);
    if (elsewhere !== undefined && elsewhere !== soundId && !this.ownSlots.has(elsewhere)) {
      if ((await this.soundIn(elsewhere))?.crc === digest)
        return at({ kind: 'reuse', slot: elsewhere });
    }
    if (this.isReadOnly(soundId)) return at({ kind: 'readOnly' });
    if (inSlot) return at({ kind: 'elsewhere', holds: inSlot });
    return at({ kind: 'home' });
  }

  /** Places one planned sample; true when it was uploaded (and so is followed by a pause). */
  private async place(planned: PlannedSample): Promise<boolean> {
    const { sample, placement, name, digest } = planned;
    const soundId = sample.soundId;
    const audio = planned.audio;
    if (placement.kind === 'unreadable' || !audio) {
      projectLog('warn', `Skipping sample ${soundId}: failed to parse WAV`);
      this.warnings.push({
        kind: 'skipped',
        soundId,
        message: `sound ${soundId} was not sent (its WAV could not be read)`,
      });
      return false;
    }
    if (placement.kind === 'same') {
      projectLog(
        'info',
        `Slot ${soundId} already holds identical content (crc match); skipping upload`,
      );
      this.skipped++;
      return false;
    }
    if (placement.kind === 'reuse') {
      this.moves.set(soundId, placement.slot);
      projectLog(
        'info',
        `Sound ${soundId} already on device at slot ${placement.slot} (crc match); reusing instead of uploading`,
      );
      this.reused++;
      return false;
    }

    const fit = mendSoundRecord(uploadMetadata(audio, name, sample.metadata), this.values);
    const metadata = fit.record as SampleMetadata;
    if (fit.mended.length > 0) this.mended.push(`sound ${soundId}: ${fit.mended.join('; ')}`);
    let target = soundId;
    let refusedText: string | null = null;
    if (placement.kind === 'readOnly') refusedText = 'device rejected';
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
        const placed = await this.writeSound(audio, name, target, null, metadata, soundId);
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
    const placed = await this.writeSound(audio, name, retry, null, metadata, soundId);
    this.record(soundId, placed, retry, name, audio, digest);
    if (placed !== retry) {
      projectLog('info', `Device placed sound ${soundId} at slot ${placed} (requested ${retry})`);
    }
    return true;
  }

  async placeAll(planned: readonly PlannedSample[], onStep: (i: number) => void): Promise<void> {
    for (let i = 0; i < planned.length; i++) {
      onStep(i);
      if (!(await this.place(planned[i]))) continue;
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
