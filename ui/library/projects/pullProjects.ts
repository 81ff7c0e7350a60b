// Pulling device projects into the library: one slot, or every non-empty slot as a snapshot.
import { crc32, errorText } from '../../core';
import type { DeviceModelId } from '../../device';
import {
  decodeProject,
  buildProjectSamples,
  findDeviceFolder,
  projectLog,
  soundListingOrEmpty,
  type ProjectDeviceConnection,
  collectProjectSoundIds,
  normalizeProjectSlot,
} from '../../project-codec';
import type { LibraryProject, LibrarySample } from './libraryTypes';
import { addProject } from './projectStore';

export interface PullAllResult {
  saved: LibraryProject[];
  failedSlots: string[];
  totalSlots: number;
}

async function saveDeviceProject(
  tarData: Uint8Array,
  slot: string,
  fields: { name: string; tags: string[] },
  samples: LibrarySample[],
  bpm: number,
  groups: LibraryProject['groups'],
  serial: string | null,
  model: DeviceModelId | null,
): Promise<LibraryProject> {
  const tags = [...fields.tags];
  if (model && !tags.includes(model)) tags.push(model);
  return addProject({
    name: fields.name,
    bpm,
    groups,
    tags,
    ...(serial ? { sourceDevice: serial } : {}),
    ...(model ? { sourceDeviceModel: model } : {}),
    sourceSlot: `P${slot}`,
    tarData,
    // the archive as the device gave it, as a backup's project checksums keep it
    checkedChecksum: crc32(tarData),
    ...(samples.length > 0 ? { samples } : {}),
  });
}

export async function pullProjectFromDevice(
  slotText: string,
  fields: { name: string; tags?: string[] },
  connection: ProjectDeviceConnection,
  serial: string | null,
  model: DeviceModelId | null,
): Promise<LibraryProject> {
  const slot = normalizeProjectSlot(slotText);
  projectLog('info', `Pull project start: slot=P${slot}`);
  const projects = await findDeviceFolder(connection, 'projects');
  const folder = (await connection.listFiles(projects.nodeId)).find(
    (e) => e.isDirectory && e.name === slot,
  );
  if (!folder) {
    projectLog('error', `Pull project failed: slot=P${slot} not found on device`);
    throw new Error(`Project P${slot} not found on device`);
  }
  const { data } = await connection.downloadFile(folder.nodeId);
  projectLog('info', `Downloaded project tar: ${data.length} bytes`);
  const decoded = await decodeProject(data, `P${slot}`);
  const listing = await soundListingOrEmpty(connection);
  const samples = await buildProjectSamples(
    collectProjectSoundIds(decoded.groups),
    serial,
    listing,
    connection,
  );
  const saved = await saveDeviceProject(
    data,
    slot,
    { name: fields.name, tags: fields.tags ?? [] },
    samples,
    decoded.settings.bpm,
    decoded.groupSummaries,
    serial,
    model,
  );
  projectLog(
    'info',
    `Pull project success: slot=P${slot}, groups=${decoded.groupSummaries.length}, samples=${samples.length}`,
  );
  return saved;
}

export async function pullAllProjectsFromDevice(
  connection: ProjectDeviceConnection,
  serial: string | null,
  onProgress: (slot: string, percent: number) => void,
  model: DeviceModelId | null,
): Promise<PullAllResult> {
  projectLog('info', 'Pull all projects start');
  const projects = await findDeviceFolder(connection, 'projects');
  const listing = connection.getFileMetadata
    ? await soundListingOrEmpty(connection)
    : { names: new Map<number, string>(), nodeIds: new Map<number, number>() };
  const folders = (await connection.listFiles(projects.nodeId))
    .filter((e) => e.isDirectory && /^\d\d$/.test(e.name))
    .sort((a, b) => a.name.localeCompare(b.name));
  projectLog('info', `Found ${folders.length} project slots on device`);
  const result: PullAllResult = { saved: [], failedSlots: [], totalSlots: folders.length };
  for (const folder of folders) {
    const slot = folder.name;
    try {
      onProgress(slot, 0);
      const { data } = await connection.downloadFile(folder.nodeId);
      onProgress(slot, 50);
      const decoded = await decodeProject(data, `P${slot}`);
      if (decoded.groupSummaries.every((g) => g.assignedPads === 0)) {
        onProgress(slot, 100);
        continue;
      }
      const samples = await buildProjectSamples(
        collectProjectSoundIds(decoded.groups),
        serial,
        listing,
        connection,
      );
      const name = serial ? `${serial} - P${slot} (Auto-Snapshot)` : `P${slot} (Auto-Snapshot)`;
      result.saved.push(
        await saveDeviceProject(
          data,
          slot,
          { name, tags: ['auto-snapshot'] },
          samples,
          decoded.settings.bpm,
          decoded.groupSummaries,
          serial,
          model,
        ),
      );
      onProgress(slot, 100);
    } catch (error) {
      projectLog('error', `Pull project failed: slot=P${slot}, error=${errorText(error)}`);
      result.failedSlots.push(slot);
    }
  }
  projectLog(
    'info',
    `Pull all projects complete: saved=${result.saved.length} of ${result.totalSlots} slots (${result.failedSlots.length} failed)`,
  );
  return result;
}

/** "Project NN" when the device has that slot's folder, null when it has none. */
export async function getDeviceProjectName(
  slotText: string,
  connection: ProjectDeviceConnection,
): Promise<string | null> {
  const slot = normalizeProjectSlot(slotText);
  try {
    const projects = await findDeviceFolder(connection, 'projects');
    const entries = await connection.listFiles(projects.nodeId);
    return entries.some((e) => e.isDirectory && e.name === slot) ? `Project ${slot}` : null;
  } catch (error) {
    projectLog('warn', `Failed to get device project name: ${errorText(error)}`);
    return `Project ${slot}`;
  }
}

/** The library samples of these sounds, from the cache or downloaded (for a conversion). */
export async function fetchProjectSoundsFromDevice(
  soundIds: readonly number[],
  connection: ProjectDeviceConnection,
  serial: string | null,
): Promise<LibrarySample[]> {
  if (soundIds.length === 0) return [];
  const listing = await soundListingOrEmpty(
    connection,
    'Failed to list device sounds for conversion fetch',
  );
  return buildProjectSamples(soundIds, serial, listing, connection);
}
