// Pushing a library project into a device slot with the samples its pads play: each sample
// goes where the device accepts it without replacing a different sound, identical content
// already on the device is reused, uploads are paced and proved against the device's own
// listing, and the pads are pointed at the slots the samples really landed in before the
// project archive is written.
import {
  getDeviceCache,
  getModelSpec,
  slotFromFileName,
  type DeviceFileEntry,
  type DeviceModelId,
  type SampleMetadata,
} from '../../device';
import { decodeProject, encodeProject, GROUP_LETTERS, type ProjectModel } from '../codec';
import type { LibraryProject, LibrarySample } from '../library/libraryTypes';
import { getProject } from '../library/projectStore';
import { computeCrc32 } from '../placement/crc32';
import {
  verifyUploadedPlacements,
  type UploadedSampleRecord,
} from '../placement/verifyUploadedPlacements';
import { checkProjectCompatibility } from './projectCompatibility';
import {
  findDeviceFolder,
  messageOf,
  projectLog,
  type ProjectDeviceConnection,
} from './projectDeviceConnection';
import { normalizeProjectSlot } from './projectSlots';
import { getDeviceProjectName } from './pullProjects';
import { readSampleWav, uploadMetadata, type UploadableSample } from './sampleUpload';

export const MAX_PROJECT_ARCHIVE_BYTES = 52_428_800;
const MIB = 1_048_576;
const MAX_SAMPLE_SLOT = 999;
const UPLOAD_PAUSE_MS = 500;
const BATCH_PAUSE_MS = 2000;
const BATCH_SIZE = 20;

export interface PushOptions {
  /** Asked with the device project's name before it is replaced; false cancels. */
  confirmOverwrite?: (deviceProjectName: string) => Promise<boolean>;
  targetModel?: DeviceModelId | null;
  deviceSerial?: string | null;
  /** Waits between uploads (tests pass a recorder). */
  sleep?: (ms: number) => Promise<void>;
}

export interface PushWarning {
  kind: 'skipped' | 'missing' | 'unverified';
  soundId: number;
  /** Pads that play the sound, as "A1", "B12". */
  pads: string[];
  message: string;
}

export interface PushResult {
  uploaded: number;
  skipped: number;
  reused: number;
  moves: Map<number, number>;
  warnings: PushWarning[];
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function assertProjectPushable(record: Pick<LibraryProject, 'tarData'>): void {
  if (!record.tarData || record.tarData.length === 0) throw new Error('Project has no tar data');
  if (record.tarData.length > MAX_PROJECT_ARCHIVE_BYTES) {
    const size = (record.tarData.length / MIB).toFixed(1);
    throw new Error(`Project too large (${size}MB). Maximum ${MAX_PROJECT_ARCHIVE_BYTES / MIB}MB`);
  }
}

function isRefusal(error: unknown): error is Error & { deviceMessage?: string } {
  return error instanceof Error && error.name === 'DevicePutInitError';
}

/** Which pads play each sound, for warnings the user can act on. */
function padsBySound(project: ProjectModel | null): Map<number, string[]> {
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
class SamplePlacer {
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
    const spec = model ? getModelSpec(model) : null;
    this.firstUserSlot = spec?.userSampleSlotStart ?? 900;
    this.romMax = spec?.romLockedFactory ? (spec.factorySoundIdMax ?? 0) : 0;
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

  private async upload(
    audio: UploadableSample,
    name: string,
    slot: number,
    metadata: SampleMetadata,
  ): Promise<number> {
    const assigned = await this.connection.uploadRawFile(
      audio.pcm,
      name,
      this.soundsFolder,
      slot,
      undefined,
      false,
      metadata,
    );
    return assigned || slot;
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
    const digest = typeof storedCrc === 'number' ? storedCrc : computeCrc32(audio.pcm);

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

async function rewritePadReferences(
  tar: Uint8Array,
  moves: Map<number, number>,
): Promise<Uint8Array> {
  const list = [...moves].map(([from, to]) => `${from}->${to}`).join(', ');
  projectLog(
    'info',
    `Rewriting ${moves.size} pad sound reference(s) for reallocated slots: ${list}`,
  );
  const project = await decodeProject(tar, 'push');
  for (const group of GROUP_LETTERS) {
    for (const pad of project.groups[group]) {
      const to = moves.get(pad.soundId);
      if (to !== undefined) pad.soundId = to;
    }
  }
  return encodeProject(project);
}

export async function pushProjectToDevice(
  projectId: string,
  slotText: string,
  connection: ProjectDeviceConnection,
  onProgress: (percent: number) => void,
  options: PushOptions = {},
): Promise<PushResult> {
  const slot = normalizeProjectSlot(slotText);
  projectLog('info', `Push project start: slot=P${slot}`);
  onProgress(5);
  const record = await getProject(projectId);
  if (!record) {
    projectLog('error', 'Push project failed: project not found in library');
    throw new Error(`Project ${projectId} not found in library`);
  }
  assertProjectPushable(record);
  if (options.targetModel) {
    const compatibility = checkProjectCompatibility(record, options.targetModel);
    if (!compatibility.compatible) {
      throw new Error(compatibility.message ?? 'Project is not compatible with this device');
    }
  }
  onProgress(10);
  const projects = await findDeviceFolder(connection, 'projects');
  onProgress(20);
  const deviceName = await getDeviceProjectName(slot, connection);
  if (deviceName && options.confirmOverwrite && !(await options.confirmOverwrite(deviceName))) {
    throw new Error('Upload cancelled by user');
  }
  onProgress(30);

  const samples = record.samples ?? [];
  const result: PushResult = { uploaded: 0, skipped: 0, reused: 0, moves: new Map(), warnings: [] };
  let tar = record.tarData;
  if (samples.length > 0) {
    const sounds = await findDeviceFolder(connection, 'sounds');
    let listing: DeviceFileEntry[];
    try {
      listing = await connection.listFiles(sounds.nodeId);
    } catch (error) {
      projectLog(
        'error',
        `Could not read the device sound list; aborting push before any writes: ${messageOf(error)}`,
      );
      throw new Error(
        'Could not read the device sound list. Nothing was uploaded — reconnect and try again.',
      );
    }
    const placer = new SamplePlacer(
      connection,
      sounds.nodeId,
      listing,
      new Set(samples.map((s) => s.soundId)),
      options.targetModel ?? null,
      options.sleep ?? defaultSleep,
    );
    await placer.indexDeviceContent(options.deviceSerial ?? null);
    const before = placer.occupiedBefore;
    projectLog('info', `Uploading ${samples.length} samples before project tar`);
    await placer.placeAll(samples, (i) =>
      onProgress(30 + Math.round(((i + 1) / samples.length) * 40)),
    );
    await placer.verify(before);
    Object.assign(result, {
      uploaded: placer.uploaded,
      skipped: placer.skipped,
      reused: placer.reused,
      moves: placer.moves,
    });
    if (placer.warnings.length > 0) {
      const pads = padsBySound(await decodeProject(tar, record.name).catch(() => null));
      result.warnings = placer.warnings.map((w) => ({ ...w, pads: pads.get(w.soundId) ?? [] }));
    }
  }
  const base = samples.length > 0 ? 70 : 30;
  onProgress(base);
  if (result.moves.size > 0) tar = await rewritePadReferences(tar, result.moves);
  const folder = (await connection.listFiles(projects.nodeId)).find(
    (e) => e.isDirectory && e.name === slot,
  );
  onProgress(base + 5);
  projectLog('info', `Uploading project tar: ${tar.length} bytes to slot P${slot}`);
  await connection.uploadRawFile(
    tar,
    slot,
    projects.nodeId,
    folder?.nodeId ?? 0,
    (sent, total) => onProgress(base + 5 + Math.round((sent / Math.max(1, total)) * (94 - base))),
    true,
  );
  onProgress(100);
  projectLog(
    'info',
    `Push project success: slot=P${slot}, ${result.uploaded} samples + ${tar.length} bytes tar uploaded`,
  );
  return result;
}

/** The yellow notice for a push that left pads possibly silent, or null for a clean push. */
export function pushWarningNotice(result: PushResult): { title: string; message: string } | null {
  if (result.warnings.length === 0) return null;
  const pads = [...new Set(result.warnings.flatMap((w) => w.pads))];
  const what = result.warnings.map((w) => w.message).join('; ');
  const padText =
    pads.length > 0 ? `Pad${pads.length === 1 ? '' : 's'} ${pads.join(', ')} may be silent: ` : '';
  return {
    title: 'Project Pushed With Warnings',
    message: `${padText}${what}. Check the sounds on the device and push again if needed.`,
  };
}
