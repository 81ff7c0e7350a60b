// Adds the projects of an archive file to the library: a single project tar, a one-project
// backup (".ppak") or a device backup (".pak") with its sounds, taking along only the sounds
// each project's pads play. Backups are read and checked by the backup reader a restore uses.
import type { ZipReadStats } from '../../core';
import { isSynthSoundId, resolveDeviceModel } from '../../device';
import {
  decodeDeviceProject,
  GROUP_LETTERS,
  TarReadError,
  type ProjectModel,
  PROJECT_MEMBER_BYTES,
  settingsNotKeptOf,
  settingsNotKeptText,
  uncheckedText,
  type SettingsSource,
} from '../../project-codec';
import {
  NOTHING_ADDED,
  readBackupProjects,
  type ArchiveProject,
  type ArchiveSound,
} from './backupImport';
import { missingSoundsNotice, type MissingSound } from './importNotices';
import { addProjectsTogether } from './importCommit';
import type { LibrarySample } from './libraryTypes';

export interface ImportOptions {
  extraTags?: string[];
  onProgress?: (text: string) => void;
  /** Filled with the bytes the archive's members inflated to, so the work can be checked. */
  stats?: ZipReadStats;
  /**
   * The user agreed to import everything but the damaged members a first import named (its
   * `DamagedArchiveError`).
   */
  withoutDamaged?: boolean;
}

export interface ImportResult {
  imported: number;
  names: string[];
  /**
   * What the user is told beyond the projects added: sounds the archive lacks, what the
   * sounds could not keep; empty when nothing.
   */
  warnings: string[];
  /**
   * Sounds the archive's list of contents names but the archive lacks, with the projects whose
   * pads play them (those pads are silent); empty when nothing is missing.
   */
  missingSounds: MissingSound[];
}

type ProjectSource = ArchiveProject;

interface ReadArchive {
  projects: ProjectSource[];
  /** A backup, whose unchecked members the import names; a plain ".tar" has no checksums. */
  isBackup: boolean;
  sound(slot: number): ArchiveSound | undefined;
  lacks(slot: number): 'missing' | 'damaged' | null;
  modelLabel: string | null;
  notices: string[];
}

/** The user's text for a project archive the tar reader refused. */
function importFailure(error: unknown): Error {
  if (error instanceof TarReadError) return new Error(`${error.message} ${NOTHING_ADDED}`);
  return error instanceof Error ? error : new Error(String(error));
}

/** Only the lower-case ending is cut: "song.TAR" keeps its name as the user wrote it. */
const withoutEnding = (name: string, ending: string) =>
  name.endsWith(ending) ? name.slice(0, -ending.length) : name;

async function readArchive(
  bytes: Uint8Array,
  fileName: string,
  options: ImportOptions,
): Promise<ReadArchive> {
  const onProgress = options.onProgress;
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.ppak') || lower.endsWith('.pak')) {
    const isPpak = lower.endsWith('.ppak');
    onProgress?.(
      isPpak ? 'Extracting project from backup...' : 'Extracting all projects from backup...',
    );
    return { ...(await readBackupProjects(bytes, fileName, isPpak, options)), isBackup: true };
  }
  if (lower.endsWith('.tar')) {
    if (bytes.length > PROJECT_MEMBER_BYTES) {
      throw new Error(
        `This file is larger than any EP project (${PROJECT_MEMBER_BYTES / (1024 * 1024)} MB at most). ${NOTHING_ADDED}`,
      );
    }
    return {
      projects: [{ name: withoutEnding(fileName, '.tar'), tarData: bytes }],
      sound: () => undefined,
      lacks: () => null,
      modelLabel: null,
      notices: [],
      isBackup: false,
    };
  }
  throw new Error('Unsupported file type. Please import a .tar, .ppak, or .pak file.');
}

function toLibrarySample(soundId: number, sound: ArchiveSound): LibrarySample {
  return {
    soundId,
    wavData: sound.wavData,
    name: sound.name,
    ...(sound.metadata ? { metadata: { ...sound.metadata } } : {}),
    ...(sound.checkedChecksum !== undefined ? { checkedChecksum: sound.checkedChecksum } : {}),
  };
}

interface ReadyProject {
  source: ProjectSource;
  decoded: ProjectModel;
  samples: LibrarySample[];
  /** Where each sample's settings came from, by sound id, when the manifest had none. */
  settingsFrom: Array<[number, { settingsFrom?: SettingsSource }]>;
  /** Slots its pads play that the archive lists but lacks. */
  missing: number[];
  /** Slots its pads play whose sound was left out damaged. */
  damaged: number[];
}

/**
 * Decodes a project and reads the sounds its sample pads play, each slot once; a slot the
 * archive lists but lacks is noted, so the result can say which pads are silent.
 */
async function prepareProject(archive: ReadArchive, source: ProjectSource): Promise<ReadyProject> {
  const decoded = await decodeDeviceProject(source.tarData, source.name);
  const samples: LibrarySample[] = [];
  const settingsFrom: ReadyProject['settingsFrom'] = [];
  const missing: number[] = [];
  const damaged: number[] = [];
  const taken = new Set<number>();
  for (const group of GROUP_LETTERS) {
    for (const pad of decoded.groups[group]) {
      const id = pad.soundId;
      if (pad.padType === 'synth' || id <= 0 || isSynthSoundId(id) || taken.has(id)) continue;
      taken.add(id);
      const sound = archive.sound(id);
      if (sound) {
        samples.push(toLibrarySample(id, sound));
        settingsFrom.push([id, sound]);
      } else if (archive.lacks(id) === 'missing') missing.push(id);
      else if (archive.lacks(id) === 'damaged') damaged.push(id);
    }
  }
  return { source, decoded, samples, settingsFrom, missing, damaged };
}

/** Each missing slot with the projects that play it, in slot order. */
function missingSounds(ready: readonly ReadyProject[]): MissingSound[] {
  const bySlot = new Map<number, string[]>();
  for (const { source, missing } of ready) {
    for (const slot of missing) bySlot.set(slot, [...(bySlot.get(slot) ?? []), source.name]);
  }
  return [...bySlot].sort(([a], [b]) => a - b).map(([slot, projects]) => ({ slot, projects }));
}

/** The projects and sounds taken in that no checksum recorded on the device vouches for. */
function uncheckedOf(ready: readonly ReadyProject[]): { projects: string[]; sounds: number[] } {
  const projects = ready
    .filter(({ source }) => source.checkedChecksum === undefined)
    .map(({ source }) => source.id ?? source.name);
  const sounds = new Set<number>();
  for (const { samples } of ready)
    for (const sample of samples)
      if (sample.checkedChecksum === undefined) sounds.add(sample.soundId);
  return { projects: projects.sort(), sounds: [...sounds].sort((a, b) => a - b) };
}

/**
 * A plain project ".tar" carries no checksum recorded on the device, so nothing checked the
 * project it holds: said in the words of every other reader.
 */
function tarUncheckedText(ready: readonly ReadyProject[], fileName: string): string {
  return uncheckedText(
    { projects: ready.map(({ source }) => source.name), sounds: [] },
    fileName,
    (names) =>
      `${names.length === 1 ? 'project' : 'projects'} ${names.map((n) => `“${n}”`).join(', ')}`,
  );
}

/**
 * What was left out (damaged members, projects the archive lacks), the sounds the archive lacks,
 * what the sounds lost for want of the manifest, then what nothing checked.
 */
function importWarnings(
  archive: ReadArchive,
  ready: ReadyProject[],
  missing: readonly MissingSound[],
  fileName: string,
): string[] {
  const bySlot = new Map(ready.flatMap((project) => project.settingsFrom));
  const texts = [
    ...archive.notices,
    missingSoundsNotice(missing),
    settingsNotKeptText(settingsNotKeptOf(bySlot)),
    archive.isBackup ? uncheckedText(uncheckedOf(ready)) : tarUncheckedText(ready, fileName),
  ];
  return texts.filter((text): text is string => !!text);
}

/**
 * The whole archive is read and checked as a restore checks it (member checksums, the
 * manifest's checksums and sizes, project tars) before the first project is stored, so a
 * damaged archive adds nothing unless the user chose to import everything else.
 */
export async function importProjectArchive(
  bytes: Uint8Array,
  fileName: string,
  options: ImportOptions = {},
): Promise<ImportResult> {
  const ready: ReadyProject[] = [];
  let archive: ReadArchive;
  try {
    archive = await readArchive(bytes, fileName, options);
    const total = archive.projects.length;
    for (const [index, source] of archive.projects.entries()) {
      options.onProgress?.(`Importing ${source.name} (${index + 1}/${total})...`);
      ready.push(await prepareProject(archive, source));
    }
  } catch (error) {
    throw importFailure(error);
  }
  const modelLabel = archive.modelLabel;
  const model = modelLabel ? resolveDeviceModel(modelLabel) : null;
  const tags = [...(options.extraTags ?? [])];
  if (modelLabel && !tags.includes(modelLabel)) tags.push(modelLabel);
  // Every project goes in together: a kill or a failure part way keeps none of them.
  const added = await addProjectsTogether(
    ready.map(({ source, decoded, samples, missing, damaged }) => ({
      name: source.name,
      bpm: decoded.settings.bpm,
      groups: decoded.groupSummaries,
      tags: [...tags],
      ...(model ? { sourceDeviceModel: model } : {}),
      tarData: source.tarData,
      // kept so an export carries it, and says so of a project without it
      ...(source.checkedChecksum !== undefined ? { checkedChecksum: source.checkedChecksum } : {}),
      ...(samples.length > 0 ? { samples } : {}),
      // Kept so an export lists them: a restore then says they are missing.
      ...(missing.length + damaged.length > 0
        ? { missingSounds: [...missing, ...damaged].sort((a, b) => a - b) }
        : {}),
    })),
    fileName,
  );
  const names = added.map((project) => project.name);
  const missing = missingSounds(ready);
  return {
    imported: names.length,
    names,
    warnings: importWarnings(archive, ready, missing, fileName),
    missingSounds: missing,
  };
}
