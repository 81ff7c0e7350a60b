// Loading a project for the viewer, from the library or from a device slot, with its sound
// names and samples placed in the pad-sample cache. Every step checks that the load is still
// the current one, so a slot change or a second load never lets an older one reach the view.
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  type DeviceSoundMetadata,
} from '../../audio';
import { appAnalytics, errorText } from '../../core';
import { slotFromPcmName, type DeviceFileEntry, type SampleMetadata } from '../../device';
import {
  collectProjectSoundIds,
  decodeProject,
  enrichProjectSoundNames,
  readProjectSounds,
  TarReadError,
  uncheckedText,
  type ProjectDeviceConnection,
  type ProjectModel,
} from '../../project-codec';
import {
  getProject,
  LIBRARY_COPY_ADVICE,
  libraryCopyDamage,
  libraryCopyDamageText,
} from '../../library';
import {
  clearPadSampleCache,
  loadPadSamples,
  setPadPlayModes,
  type PadSampleEntry,
} from '../../waveform';

/** Thrown (and swallowed by the caller) when a newer load has taken over. */
export class StaleLoad extends Error {
  constructor() {
    super('A newer project load took over');
  }
}

export interface LoadProgress {
  message(text: string | null): void;
  progress(current: number, total: number): void;
}

export type IsCurrent = () => boolean;

const checkCurrent = (isCurrent: IsCurrent) => {
  if (!isCurrent()) throw new StaleLoad();
};

const SOUND_FILE = /^(\d{1,3})\s+(.+)\.[^.]+$/;

export interface SoundListing {
  names: Map<number, string>;
  nodes: Map<number, number>;
}

/** Sound ids, names and nodes from the device's "sounds" folder listing. */
export function readSoundListing(entries: readonly DeviceFileEntry[]): SoundListing {
  const names = new Map<number, string>();
  const nodes = new Map<number, number>();
  for (const entry of entries) {
    if (entry.isDirectory) continue;
    const named = SOUND_FILE.exec(entry.name);
    if (named) {
      const id = Number(named[1]);
      names.set(id, named[2].trim());
      nodes.set(id, entry.nodeId);
      continue;
    }
    const slot = slotFromPcmName(entry.name);
    if (slot !== null) nodes.set(slot, entry.nodeId);
  }
  return { names, nodes };
}

const findFolder = (entries: readonly DeviceFileEntry[], name: string) =>
  entries.find((entry) => entry.isDirectory && entry.name.toLowerCase() === name);

async function deviceSoundListing(
  connection: ProjectDeviceConnection,
  root?: DeviceFileEntry[],
): Promise<SoundListing> {
  const entries = root ?? (await connection.listFiles(0));
  const sounds = findFolder(entries, 'sounds');
  if (!sounds) return { names: new Map(), nodes: new Map() };
  return readSoundListing(await connection.listFiles(sounds.nodeId));
}

function applyPlayModes(project: ProjectModel): void {
  setPadPlayModes(project.groups);
}

/** The decoded project; a damaged archive's text names it and says what to do. */
async function decodeOrSay(tar: Uint8Array, name: string, whatToDo: string): Promise<ProjectModel> {
  try {
    return await decodeProject(tar, name);
  } catch (error) {
    throw error instanceof TarReadError ? new Error(`${error.message} ${whatToDo}`) : error;
  }
}

/** A library project as loaded, and what of it nothing checked or no longer matches. */
export interface LibraryProjectLoad {
  project: ProjectModel;
  name: string;
  /** What no checksum recorded on the device vouches for, in the words every reader uses. */
  notChecked: string;
  /** Sounds whose copy no longer matches the checksum it was checked against: left silent. */
  damagedSounds: number[];
}

export async function loadLibraryProject(
  id: string,
  connection: ProjectDeviceConnection | null,
  isCurrent: IsCurrent,
): Promise<LibraryProjectLoad> {
  const record = await getProject(id);
  checkCurrent(isCurrent);
  if (!record) throw new Error('Project not found in library');
  // What the library checked it against when it came in still holds, or the copy is damaged.
  const damage = libraryCopyDamage(record);
  if (damage.project)
    throw new Error(libraryCopyDamageText(record.name, { project: true, sounds: [] }));
  const project = await decodeOrSay(record.tarData, record.name, LIBRARY_COPY_ADVICE);
  checkCurrent(isCurrent);
  const damagedSounds = damage.sounds;
  const samples = (record.samples ?? []).filter((s) => !damagedSounds.includes(s.soundId));
  enrichProjectSoundNames(
    project,
    new Map(samples.filter((s) => s.name).map((s) => [s.soundId, s.name as string])),
  );
  if (connection) {
    try {
      enrichProjectSoundNames(project, (await deviceSoundListing(connection)).names);
    } catch {
      // names from the device are a nicety; a library project shows without them
    }
    checkCurrent(isCurrent);
  }
  clearPadSampleCache();
  const entries = samples
    .filter((s) => s.wavData.length > 0)
    .map((s) => ({ soundId: s.soundId, wavData: s.wavData }));
  if (entries.length > 0) await loadPadSamples(entries);
  checkCurrent(isCurrent);
  applyPlayModes(project);
  void appAnalytics.trackProjectViewed({ hasPads: hasPads(project) });
  const notChecked = uncheckedText(
    {
      projects: record.checkedChecksum === undefined ? [record.id] : [],
      sounds: [
        ...new Set(
          entries.flatMap(({ soundId }) =>
            samples.some((s) => s.soundId === soundId && s.checkedChecksum === undefined)
              ? [soundId]
              : [],
          ),
        ),
      ].sort((a, b) => a - b),
    },
    'the library',
    () => 'this project',
  );
  return { project, name: record.name, notChecked, damagedSounds };
}

/** What the viewer says of a library project it loaded: what nothing checked, what is damaged. */
export function libraryLoadNotices(load: LibraryProjectLoad): string[] {
  const damaged = load.damagedSounds;
  const one = damaged.length === 1;
  return [
    load.notChecked,
    damaged.length > 0
      ? `The library's copy of the ${one ? 'sound for slot' : 'sounds for slots'} ${damaged.join(', ')} does not match the checksum ${one ? 'it was' : 'they were'} checked against when ${one ? 'it' : 'they'} came in, so ${one ? 'its pads stay' : 'their pads stay'} silent here. ${LIBRARY_COPY_ADVICE}`
      : '',
  ].filter((text) => text !== '');
}

export function hasPads(project: ProjectModel): boolean {
  return Object.values(project.groups).some((pads) => pads.some((pad) => pad.soundId > 0));
}

const metadataName = (metadata: SampleMetadata | null | undefined) =>
  typeof metadata?.name === 'string' && metadata.name ? metadata.name : null;

function sampleWav(pcm: Uint8Array, metadata: SampleMetadata | null | undefined): Uint8Array {
  return buildDeviceSampleWav(
    pcm,
    deviceMetadataToWavOptions((metadata ?? null) as DeviceSoundMetadata | null),
  );
}

/** A device project as loaded, and the sounds that could not be read whole (their texts). */
export interface DeviceProjectLoad {
  project: ProjectModel;
  unreadSounds: string[];
}

export async function loadDeviceProject(
  slot: string,
  connection: ProjectDeviceConnection,
  serial: string | null,
  report: LoadProgress,
  isCurrent: IsCurrent,
): Promise<DeviceProjectLoad> {
  report.message('Loading project from device…');
  const root = await connection.listFiles(0);
  checkCurrent(isCurrent);
  const projects = findFolder(root, 'projects');
  if (!projects) throw new Error('Projects folder not found on device');
  const folder = findFolder(await connection.listFiles(projects.nodeId), slot);
  checkCurrent(isCurrent);
  if (!folder) throw new Error(`Project P${slot} not found on device. This slot may be empty.`);

  report.message('Downloading project data…');
  const { data } = await connection.downloadFile(folder.nodeId);
  checkCurrent(isCurrent);
  const project = await decodeOrSay(
    data,
    `P${slot}`,
    'Load it again; if it stays so, the project on the device is damaged.',
  );
  const listing = await deviceSoundListing(connection, root);
  checkCurrent(isCurrent);
  enrichProjectSoundNames(project, listing.names);

  clearPadSampleCache();
  const entries: PadSampleEntry[] = [];
  const unreadSounds: string[] = [];
  if (serial) {
    const reads = await readProjectSounds(
      collectProjectSoundIds(project.groups),
      serial,
      listing.nodes,
      connection,
      {
        outcome: 'Its pads stay silent here.',
        names: listing.names,
        beforeDeviceRead: () => checkCurrent(isCurrent),
        onDownload: (started, expected) => {
          report.message(`Downloading ${expected} samples from device…`);
          report.progress(started, expected);
        },
        onReadFailed: (_id, error) =>
          void appAnalytics.trackError('sample_download_failed', 'project_viewer', {
            message: errorText(error),
          }),
      },
    );
    checkCurrent(isCurrent);
    const names = new Map<number, string>();
    for (const [id, sound] of reads.sounds) {
      entries.push({
        soundId: id,
        wavData: sampleWav(sound.data, sound.metadata),
        metadata: sound.metadata,
      });
      const name = metadataName(sound.metadata);
      if (name) names.set(id, name);
    }
    unreadSounds.push(...reads.notWhole.map((error) => error.message));
    enrichProjectSoundNames(project, names);
  }
  if (entries.length > 0) await loadPadSamples(entries);
  checkCurrent(isCurrent);
  applyPlayModes(project);
  void appAnalytics.trackProjectViewed({ hasPads: hasPads(project) });
  return { project, unreadSounds };
}
