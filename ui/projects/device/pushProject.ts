// Pushing a library project into a device slot with the samples its pads play: each sample
// goes where the device accepts it without replacing a different sound, identical content
// already on the device is reused, uploads are paced and proved against the device's own
// listing, and the pads are pointed at the slots the samples really landed in before the
// project archive is written.
import { errorText } from '../../core';
import type { DeviceFileEntry, DeviceModelId } from '../../device';
import {
  decodeProject,
  encodeProject,
  extractTar,
  GROUP_LETTERS,
  TarReadError,
  findDeviceFolder,
  projectLog,
  type ProjectDeviceConnection,
  normalizeProjectSlot,
  MAX_PROJECT_ARCHIVE_BYTES,
} from '../../project-codec';
import { type LibraryProject, getProject, getDeviceProjectName } from '../../library';
import { checkProjectCompatibility } from './projectCompatibility';
import { padsBySound, SamplePlacer, type PushWarning } from './samplePlacer';

export type { PushWarning };

const MIB = 1_048_576;

export interface PushOptions {
  /** Asked with the device project's name before it is replaced; false cancels. */
  confirmOverwrite?: (deviceProjectName: string) => Promise<boolean>;
  targetModel?: DeviceModelId | null;
  deviceSerial?: string | null;
  /** Waits between uploads (tests pass a recorder). */
  sleep?: (ms: number) => Promise<void>;
}

export interface PushResult {
  uploaded: number;
  skipped: number;
  reused: number;
  moves: Map<number, number>;
  warnings: PushWarning[];
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function assertProjectPushable(
  record: Pick<LibraryProject, 'tarData'> & Partial<Pick<LibraryProject, 'name'>>,
): void {
  if (!record.tarData || record.tarData.length === 0) throw new Error('Project has no tar data');
  if (record.tarData.length > MAX_PROJECT_ARCHIVE_BYTES) {
    const size = (record.tarData.length / MIB).toFixed(1);
    throw new Error(`Project too large (${size}MB). Maximum ${MAX_PROJECT_ARCHIVE_BYTES / MIB}MB`);
  }
  // A record stored before cut archives were refused on import must not reach a device.
  try {
    extractTar(record.tarData);
  } catch (error) {
    if (!(error instanceof TarReadError)) throw error;
    const named = record.name ? error.of(record.name) : error;
    throw new Error(`${named.message} Nothing was written to the device.`);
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
        `Could not read the device sound list; aborting push before any writes: ${errorText(error)}`,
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
  await connection.writeProject(tar, slot, projects.nodeId, folder?.nodeId ?? 0, (sent, total) =>
    onProgress(base + 5 + Math.round((sent / Math.max(1, total)) * (94 - base))),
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
