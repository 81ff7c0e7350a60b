// Adds the projects of an archive file to the library: a single project tar, a one-project
// backup (".ppak") or a device backup (".pak") with its sounds, taking along only the sounds
// each project's pads play.
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  type DeviceSoundMetadata,
} from '../../audio';
import { readCappedZip } from '../../core';
import { isSynthSoundId, resolveDeviceModel, type SampleMetadata } from '../../device';
import { decodeProject, GROUP_LETTERS } from '../codec';
import { addProject } from '../library/projectStore';
import type { LibrarySample } from '../library/libraryTypes';

export interface ImportOptions {
  extraTags?: string[];
  onProgress?: (text: string) => void;
}

export interface ImportResult {
  imported: number;
  names: string[];
}

interface ArchiveSound {
  data: Uint8Array;
  name: string;
  isPcm: boolean;
  metadata?: SampleMetadata;
}

interface ProjectSource {
  name: string;
  tarData: Uint8Array;
}

interface ReadArchive {
  projects: ProjectSource[];
  sounds: Map<number, ArchiveSound>;
  modelLabel: string | null;
}

/** Only the lower-case ending is cut: "song.TAR" keeps its name as the user wrote it. */
const withoutEnding = (name: string, ending: string) =>
  name.endsWith(ending) ? name.slice(0, -ending.length) : name;
const stripSlash = (path: string) => (path.startsWith('/') ? path.slice(1) : path);
const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

function readJson(files: Map<string, Uint8Array>, name: string): unknown {
  const bytes = files.get(name) ?? files.get(`/${name}`);
  if (!bytes) return null;
  try {
    return JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    return null;
  }
}

function manifestMetadata(files: Map<string, Uint8Array>): Map<number, SampleMetadata> {
  const out = new Map<number, SampleMetadata>();
  const manifest = readJson(files, 'manifest.json') as { sounds?: unknown } | null;
  if (!manifest || !Array.isArray(manifest.sounds)) return out;
  for (const entry of manifest.sounds as Array<Record<string, unknown>>) {
    const metadata = entry?.metadata;
    if (typeof entry?.slot === 'number' && metadata && typeof metadata === 'object') {
      out.set(entry.slot, metadata as SampleMetadata);
    }
  }
  return out;
}

function archiveSounds(
  files: Map<string, Uint8Array>,
  metadata: Map<number, SampleMetadata>,
): Map<number, ArchiveSound> {
  const sounds = new Map<number, ArchiveSound>();
  for (const [path, data] of files) {
    const lower = path.toLowerCase();
    if (!lower.includes('sounds/')) continue;
    const isPcm = lower.endsWith('.pcm');
    if (!isPcm && !lower.endsWith('.wav')) continue;
    const base = baseName(path);
    const match = /^(\d{1,3})/.exec(base);
    if (!match) continue;
    const slot = Number(match[1]);
    if (slot < 1 || slot > 999) continue;
    const name =
      base
        .slice(match[1].length)
        .replace(/^\s+/, '')
        .replace(/\.(wav|pcm)$/i, '')
        .trim() || `Sound ${slot}`;
    const meta = metadata.get(slot);
    sounds.set(slot, { data, name, isPcm, ...(meta ? { metadata: meta } : {}) });
  }
  return sounds;
}

function readZipArchive(bytes: Uint8Array, fileName: string, isPpak: boolean): ReadArchive {
  const files = readCappedZip(bytes);
  const meta = readJson(files, 'meta.json') as { device_name?: unknown } | null;
  const modelLabel =
    meta && typeof meta.device_name === 'string' && meta.device_name ? meta.device_name : null;
  const tars = [...files.keys()].filter((path) => {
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
    if (isPpak) return { name: withoutEnding(fileName, '.ppak'), tarData: files.get(path)! };
    const stem = baseName(path)
      .replace(/\.tar$/i, '')
      .replace(/^P/i, '');
    return { name: `P${stem.padStart(2, '0')}`, tarData: files.get(path)! };
  });
  return { projects, sounds: archiveSounds(files, manifestMetadata(files)), modelLabel };
}

function readArchive(
  bytes: Uint8Array,
  fileName: string,
  onProgress?: (text: string) => void,
): ReadArchive {
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.ppak') || lower.endsWith('.pak')) {
    const isPpak = lower.endsWith('.ppak');
    onProgress?.(
      isPpak ? 'Extracting project from backup...' : 'Extracting all projects from backup...',
    );
    return readZipArchive(bytes, fileName, isPpak);
  }
  if (lower.endsWith('.tar')) {
    return {
      projects: [{ name: withoutEnding(fileName, '.tar'), tarData: bytes }],
      sounds: new Map(),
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

export async function importProjectArchive(
  bytes: Uint8Array,
  fileName: string,
  options: ImportOptions = {},
): Promise<ImportResult> {
  const archive = readArchive(bytes, fileName, options.onProgress);
  const model = archive.modelLabel ? resolveDeviceModel(archive.modelLabel) : null;
  const tags = [...(options.extraTags ?? [])];
  if (archive.modelLabel && !tags.includes(archive.modelLabel)) tags.push(archive.modelLabel);
  const names: string[] = [];
  const total = archive.projects.length;
  for (const [index, source] of archive.projects.entries()) {
    options.onProgress?.(`Importing ${source.name} (${index + 1}/${total})...`);
    const decoded = await decodeProject(source.tarData, source.name);
    const samples: LibrarySample[] = [];
    const taken = new Set<number>();
    for (const group of GROUP_LETTERS) {
      for (const pad of decoded.groups[group]) {
        const id = pad.soundId;
        if (pad.padType === 'synth' || id <= 0 || isSynthSoundId(id) || taken.has(id)) continue;
        const sound = archive.sounds.get(id);
        if (!sound) continue;
        taken.add(id);
        samples.push(toLibrarySample(id, sound));
      }
    }
    await addProject({
      name: source.name,
      bpm: decoded.settings.bpm,
      groups: decoded.groupSummaries,
      tags: [...tags],
      ...(model ? { sourceDeviceModel: model } : {}),
      tarData: source.tarData,
      ...(samples.length > 0 ? { samples } : {}),
    });
    names.push(source.name);
  }
  return { imported: names.length, names };
}
