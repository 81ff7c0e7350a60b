// Adds the projects of an archive file to the library: a single project tar, a one-project
// backup (".ppak") or a device backup (".pak") with its sounds, taking along only the sounds
// each project's pads play. Only those sounds and the project tars are inflated.
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  type DeviceSoundMetadata,
} from '../../audio';
import { BoundedZip, ZipReadError, type ZipReadStats } from '../../core';
import { isSynthSoundId, resolveDeviceModel, type SampleMetadata } from '../../device';
import {
  decodeDeviceProject,
  GROUP_LETTERS,
  TarReadError,
  type ProjectModel,
  BACKUP_ARCHIVE_LIMITS,
  PROJECT_MEMBER_BYTES,
  SOUND_MEMBER_BYTES,
  settingsNotKeptOf,
  settingsNotKeptText,
  soundSettingsFromFile,
  type SettingsSource,
  MemberClaims,
} from '../../project-codec';
import { listedSounds, readJsonMember, type MemberReader } from './archiveManifest';
import { missingSoundsNotice, type MissingSound } from './importNotices';
import { addProjectsTogether } from './importCommit';
import type { LibrarySample } from './libraryTypes';

export interface ImportOptions {
  extraTags?: string[];
  onProgress?: (text: string) => void;
  /** Filled with the bytes the archive's members inflated to, so the work can be checked. */
  stats?: ZipReadStats;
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

interface ArchiveSound {
  data: Uint8Array;
  name: string;
  isPcm: boolean;
  metadata?: SampleMetadata;
  /** Where the settings came from when the archive's manifest had none for the sound. */
  settingsFrom?: SettingsSource;
}

interface ProjectSource {
  name: string;
  tarData: Uint8Array;
}

interface ReadArchive {
  projects: ProjectSource[];
  /** The sound of a slot, read (and checked) only when a pad asks for it. */
  sound(slot: number): ArchiveSound | undefined;
  /** Whether the archive's list of contents names a sound for the slot. */
  listed(slot: number): boolean;
  modelLabel: string | null;
}

const NOTHING_ADDED = 'Nothing was added to the library.';

/** The user's text for an archive, member or tar the readers refused. */
function importFailure(error: unknown): Error {
  if (error instanceof TarReadError) return new Error(`${error.message} ${NOTHING_ADDED}`);
  if (!(error instanceof ZipReadError))
    return error instanceof Error ? error : new Error(String(error));
  switch (error.kind) {
    case 'checksum':
      return new Error(
        `The archive is damaged: ${error.member} does not match its checksum. ${NOTHING_ADDED}`,
      );
    case 'too-large':
      return new Error(
        error.member
          ? `The archive is damaged: ${error.member} is larger than a project or device sound can be. ${NOTHING_ADDED}`
          : `This archive lists more members than any backup holds. ${NOTHING_ADDED}`,
      );
    case 'malformed':
      return new Error(
        `This archive is malformed (${error.message}), so it cannot be read safely. ${NOTHING_ADDED}`,
      );
    case 'not-zip':
      return new Error(
        `This file is not a backup archive (it is not a ZIP file). ${NOTHING_ADDED}`,
      );
    case 'unsupported':
      return new Error(
        `This archive uses a ZIP feature that cannot be read (${error.message}). ${NOTHING_ADDED}`,
      );
    default:
      return new Error(`This archive is incomplete or damaged. ${NOTHING_ADDED}`);
  }
}

/** Only the lower-case ending is cut: "song.TAR" keeps its name as the user wrote it. */
const withoutEnding = (name: string, ending: string) =>
  name.endsWith(ending) ? name.slice(0, -ending.length) : name;
const stripSlash = (path: string) => (path.startsWith('/') ? path.slice(1) : path);
const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

interface SoundMember {
  path: string;
  name: string;
  isPcm: boolean;
}

/**
 * The sound members by slot, from their names alone. Two members for one slot are refused: which
 * one the projects meant cannot be told, and keeping either silently could import the wrong sound.
 */
function soundMembers(zip: MemberReader): Map<number, SoundMember> {
  const sounds = new Map<number, SoundMember>();
  const claims = new MemberClaims();
  for (const { name: path } of zip.files) {
    const lower = path.toLowerCase();
    if (!lower.includes('sounds/')) continue;
    const isPcm = lower.endsWith('.pcm');
    if (!isPcm && !lower.endsWith('.wav')) continue;
    const base = baseName(path);
    const match = /^(\d{1,3})/.exec(base);
    if (!match) continue;
    const slot = Number(match[1]);
    if (slot < 1 || slot > 999) continue;
    claims.add(`slot ${slot}`, path);
    if (sounds.has(slot)) continue;
    const name =
      base
        .slice(match[1].length)
        .replace(/^\s+/, '')
        .replace(/\.(wav|pcm)$/i, '')
        .trim() || `Sound ${slot}`;
    sounds.set(slot, { path, name, isPcm });
  }
  const contested = claims.describe();
  if (contested)
    throw new Error(
      `This archive holds more than one file for ${contested}, so it is not clear which one to import. ${NOTHING_ADDED}`,
    );
  return sounds;
}

type ReadStats = ImportOptions['stats'];

function readZipArchive(
  bytes: Uint8Array,
  fileName: string,
  isPpak: boolean,
  stats: ReadStats,
): ReadArchive {
  const opened = BoundedZip.open(bytes, BACKUP_ARCHIVE_LIMITS);
  // Every read reports what the archive has inflated so far, also when it is refused.
  const zip = {
    has: (name: string) => opened.has(name),
    files: opened.files,
    read(name: string, bound: number): Uint8Array {
      try {
        return opened.read(name, bound);
      } finally {
        opened.reportTo(stats);
      }
    },
  };
  const meta = readJsonMember(zip, 'meta.json') as { device_name?: unknown } | null;
  const label = meta && typeof meta.device_name === 'string' ? meta.device_name : '';
  const modelLabel = label && label !== 'Unknown' ? label : null;
  const tars = zip.files
    .map((entry) => entry.name)
    .filter((path) => {
      const lower = path.toLowerCase();
      return stripSlash(lower).startsWith('projects/') && lower.endsWith('.tar');
    });
  if (tars.length === 0) {
    throw new Error(
      isPpak
        ? 'Invalid .ppak file: no project tar found'
        : 'Invalid .pak file: no project tars found',
    );
  }
  const projects = tars.map((path) => {
    const tarData = zip.read(path, PROJECT_MEMBER_BYTES);
    if (isPpak) return { name: withoutEnding(fileName, '.ppak'), tarData };
    const stem = baseName(path)
      .replace(/\.tar$/i, '')
      .replace(/^P/i, '');
    return { name: `P${stem.padStart(2, '0')}`, tarData };
  });
  const listed = listedSounds(zip);
  const members = soundMembers(zip);
  return {
    projects,
    modelLabel,
    listed: (slot) => listed.has(slot),
    sound(slot) {
      const member = members.get(slot);
      if (!member) return undefined;
      const entry = listed.get(slot);
      const meta = entry?.metadata;
      const data = zip.read(member.path, SOUND_MEMBER_BYTES);
      // The member's file name lost any "/" of the device's name; the manifest kept it.
      const deviceName = entry?.deviceName;
      if (meta)
        return { data, name: deviceName ?? member.name, isPcm: member.isPcm, metadata: meta };
      // Without the manifest's record the sound's own file says what it can.
      const fromFile = soundSettingsFromFile(member.isPcm ? new Uint8Array(0) : data, null);
      const recorded = fromFile.metadata?.name;
      return {
        data,
        name: deviceName ?? (typeof recorded === 'string' && recorded ? recorded : member.name),
        isPcm: member.isPcm,
        ...(fromFile.metadata ? { metadata: fromFile.metadata } : {}),
        settingsFrom: fromFile.settingsFrom,
      };
    },
  };
}

function readArchive(bytes: Uint8Array, fileName: string, options: ImportOptions): ReadArchive {
  const onProgress = options.onProgress;
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.ppak') || lower.endsWith('.pak')) {
    const isPpak = lower.endsWith('.ppak');
    onProgress?.(
      isPpak ? 'Extracting project from backup...' : 'Extracting all projects from backup...',
    );
    return readZipArchive(bytes, fileName, isPpak, options.stats);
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
      listed: () => false,
      modelLabel: null,
    };
  }
  throw new Error('Unsupported file type. Please import a .tar, .ppak, or .pak file.');
}

/** A raw device sound becomes a device WAV, so that push and playback can read it. */
function toLibrarySample(soundId: number, sound: ArchiveSound): LibrarySample {
  const wavData = sound.isPcm
    ? buildDeviceSampleWav(
        sound.data,
        deviceMetadataToWavOptions((sound.metadata ?? null) as DeviceSoundMetadata | null),
      )
    : sound.data;
  return {
    soundId,
    wavData,
    name: sound.name,
    ...(sound.metadata ? { metadata: { ...sound.metadata } } : {}),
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
      } else if (archive.listed(id)) missing.push(id);
    }
  }
  return { source, decoded, samples, settingsFrom, missing };
}

/** Each missing slot with the projects that play it, in slot order. */
function missingSounds(ready: readonly ReadyProject[]): MissingSound[] {
  const bySlot = new Map<number, string[]>();
  for (const { source, missing } of ready) {
    for (const slot of missing) bySlot.set(slot, [...(bySlot.get(slot) ?? []), source.name]);
  }
  return [...bySlot].sort(([a], [b]) => a - b).map(([slot, projects]) => ({ slot, projects }));
}

/** The sounds the archive lacks, then what the sounds lost for want of the manifest. */
function importWarnings(ready: ReadyProject[], missing: readonly MissingSound[]): string[] {
  const bySlot = new Map(ready.flatMap((project) => project.settingsFrom));
  const texts = [missingSoundsNotice(missing), settingsNotKeptText(settingsNotKeptOf(bySlot))];
  return texts.filter((text): text is string => !!text);
}

/**
 * Every project and every sound it plays is read and checked (member checksums, tar headers)
 * before the first project is stored, so a damaged archive adds nothing. Sounds no pad plays
 * are never inflated.
 */
export async function importProjectArchive(
  bytes: Uint8Array,
  fileName: string,
  options: ImportOptions = {},
): Promise<ImportResult> {
  const ready: ReadyProject[] = [];
  let modelLabel: string | null;
  try {
    const archive = readArchive(bytes, fileName, options);
    modelLabel = archive.modelLabel;
    const total = archive.projects.length;
    for (const [index, source] of archive.projects.entries()) {
      options.onProgress?.(`Importing ${source.name} (${index + 1}/${total})...`);
      ready.push(await prepareProject(archive, source));
    }
  } catch (error) {
    throw importFailure(error);
  }
  const model = modelLabel ? resolveDeviceModel(modelLabel) : null;
  const tags = [...(options.extraTags ?? [])];
  if (modelLabel && !tags.includes(modelLabel)) tags.push(modelLabel);
  // Every project goes in together: a kill or a failure part way keeps none of them.
  const added = await addProjectsTogether(
    ready.map(({ source, decoded, samples }) => ({
      name: source.name,
      bpm: decoded.settings.bpm,
      groups: decoded.groupSummaries,
      tags: [...tags],
      ...(model ? { sourceDeviceModel: model } : {}),
      tarData: source.tarData,
      ...(samples.length > 0 ? { samples } : {}),
    })),
    fileName,
  );
  const names = added.map((project) => project.name);
  const missing = missingSounds(ready);
  return {
    imported: names.length,
    names,
    warnings: importWarnings(ready, missing),
    missingSounds: missing,
  };
}
