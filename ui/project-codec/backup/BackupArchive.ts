// The backup archive (".pak" whole device, ".ppak" one project): writer, reader, quick check,
// compatibility check, the plain samples export and the file-name rules.
import { buildDeviceSampleWav, deviceRecordWavOptions, walkRiffChunks } from '../../audio';
import {
  APP_VERSION,
  BoundedZip,
  crc32,
  errorText,
  JsonDepthError,
  MAX_JSON_DEPTH,
  parseBoundedJson,
  sessionLog,
  zipBytes,
  ZipReadError,
  type ZipEntry,
} from '../../core';
import type { SampleMetadata } from '../../device';
import {
  BACKUP_ARCHIVE_LIMITS,
  METADATA_MEMBER_BYTES,
  PROJECT_MEMBER_BYTES,
  SOUND_MEMBER_BYTES,
} from '../archive/archiveBounds';
import { soundSettingsFromFile, type SettingsSource } from '../archive/backupSoundSettings';
import { MemberClaims } from '../archive/memberClaims';
import {
  BACKUP_ZIP_LEVEL,
  type ArchiveReadStats,
  type BackupCompatibility,
  type BackupInfo,
  type BackupManifest,
  type BackupMeta,
  type BackupSampleInput,
  type BackupSoundEntry,
  type CreateBackupOptions,
  type DamagedMember,
  type ParsedBackup,
  type ParseOptions,
} from './backupTypes';
import {
  backupSampleFileName,
  backupSampleName,
  baseNameOf,
  cleanFileNamePart,
  utcDate,
  backupMemberRole,
  memberSlot,
  memberSoundName,
  strippedMemberName,
} from './sampleNames';
import { damagedText } from './damagedText';

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));

function soundMember(sample: BackupSampleInput): { entry: BackupSoundEntry; wav: Uint8Array } {
  const name = backupSampleName(sample.filename, sample.metadata);
  const filename = backupSampleFileName(sample.slot, name);
  return {
    entry: {
      slot: sample.slot,
      filename,
      name: name || sample.filename,
      size: sample.data.length,
      metadata: sample.metadata,
    },
    // The WAV carries the sound's whole device record, so it restores even without the manifest.
    wav: buildDeviceSampleWav(sample.data, deviceRecordWavOptions(sample.metadata)),
  };
}

export async function createBackupArchive(
  options: CreateBackupOptions,
  onProgress?: (percent: number) => void,
): Promise<Blob> {
  const tars = options.projectTars ?? new Map<string, Uint8Array>();
  const totalSampleSize = options.samples.reduce((sum, s) => sum + s.data.length, 0);
  sessionLog(
    'info',
    `[Backup] Creating ${options.type} backup: ${options.samples.length} samples, ${tars.size} projects, ${totalSampleSize} bytes`,
  );
  const meta: BackupMeta = {
    info: 'teenage engineering - pak file',
    pak_version: 1,
    pak_type: 'user',
    pak_release: '1.2.0',
    device_name: options.deviceModel,
    device_sku: options.deviceSku || 'unknown',
    device_version: options.deviceVersion || '1.0.0',
    generated_at: new Date().toISOString(),
    author: 'computer',
  };
  const sounds = options.samples.map(soundMember);
  const manifest: BackupManifest = {
    version: '1.0.0',
    deviceModel: options.deviceModel,
    deviceSerial: options.deviceSerial,
    timestamp: new Date().toISOString(),
    type: options.type,
    ...(options.projectId !== undefined ? { projectId: options.projectId } : {}),
    sounds: sounds.map((s) => s.entry),
    appVersion: APP_VERSION,
    totalSampleSize,
    ...(tars.size > 0
      ? {
          projects: [...tars.keys()],
          projectChecksums: Object.fromEntries([...tars].map(([id, tar]) => [id, crc32(tar)])),
        }
      : {}),
    ...(options.partial ? { partial: options.partial } : {}),
  };
  const members: ZipEntry[] = [
    { name: '/meta.json', data: json(meta) },
    { name: '/manifest.json', data: json(manifest) },
    ...sounds.map((s) => ({ name: `/sounds/${s.entry.filename}`, data: s.wav })),
    ...[...tars].map(([id, tar]) => ({ name: `/projects/P${id}.tar`, data: tar })),
  ];
  let zip: Uint8Array;
  try {
    zip = zipBytes(members, { level: BACKUP_ZIP_LEVEL, onProgress });
  } catch (error) {
    sessionLog(
      'error',
      `[Backup] ZIP archive creation failed: ${errorText(error, 'unknown error')}`,
    );
    throw error;
  }
  sessionLog(
    'info',
    `[Backup] Backup archive created: ${zip.length} bytes, ${sounds.length} samples`,
  );
  return new Blob([zip as BlobPart], { type: 'application/zip' });
}

export async function createSamplesExport(input: {
  samples: BackupSampleInput[];
  onProgress?: (percent: number) => void;
}): Promise<Blob> {
  const members = input.samples.map((sample) => {
    const { entry, wav } = soundMember(sample);
    return { name: entry.filename, data: wav };
  });
  let zip: Uint8Array;
  try {
    zip = zipBytes(members, { level: BACKUP_ZIP_LEVEL, onProgress: input.onProgress });
  } catch (error) {
    sessionLog(
      'error',
      `[Backup] Samples export ZIP creation failed: ${errorText(error, 'unknown error')}`,
    );
    throw error;
  }
  sessionLog(
    'info',
    `[Backup] Samples export created: ${members.length} samples, ${zip.length} bytes`,
  );
  return new Blob([zip as BlobPart], { type: 'application/zip' });
}

export function generateBackupFilename(
  model: string,
  serial: string,
  type: 'full' | 'project',
  projectId?: string,
): string {
  const stem = `${cleanFileNamePart(model)}_${cleanFileNamePart(serial)}_${utcDate()}`;
  return type === 'project' && projectId
    ? `${stem}_P${projectId}_backup.ppak`
    : `${stem}_backup.pak`;
}

export function generateSamplesExportFilename(model: string, serial: string): string {
  return `${cleanFileNamePart(model)}_${cleanFileNamePart(serial)}_${utcDate()}_full_sample_export.zip`;
}

const NOTHING_CHANGED = 'Nothing was changed on the device.';

/** The clause that names a member the ZIP reader refused and what is wrong with it. */
function memberFault(error: ZipReadError, member: string): string {
  switch (error.kind) {
    case 'checksum':
      return `${member} does not match its checksum`;
    case 'too-large':
      return `${member} is larger than anything a device can hold`;
    case 'unsupported':
      return `${member} uses a ZIP feature that cannot be read (${error.message})`;
    default:
      return error.message.includes(member)
        ? error.message
        : `${member} is damaged (${error.message})`;
  }
}

/**
 * The user's text for an archive or member the ZIP reader refused. An archive refused as a whole
 * when opened (`whole`) says so even where the reader names members: none can be set aside.
 */
function backupReadFailure(error: unknown, whole = false): Error {
  if (!(error instanceof ZipReadError))
    return error instanceof Error ? error : new Error(String(error));
  if (whole && error.kind === 'malformed')
    return new Error(
      `This backup file is malformed (${error.message}), so it cannot be read safely. ${NOTHING_CHANGED} Use another copy of the backup.`,
    );
  const member = error.member;
  if (member && error.kind !== 'unsupported')
    return new Error(damagedText([memberFault(error, member)]));
  switch (error.kind) {
    case 'too-large':
      return new Error(
        `This backup file lists more members than any backup holds. ${NOTHING_CHANGED}`,
      );
    case 'not-zip':
      return new Error(
        `This file is not a backup (it is not a ZIP archive). Choose a .pak or .ppak file. ${NOTHING_CHANGED}`,
      );
    case 'unsupported':
      return new Error(
        `This backup file uses a ZIP feature that cannot be read (${error.message}). ${NOTHING_CHANGED}`,
      );
    default:
      return new Error(`This backup file is incomplete or damaged. ${NOTHING_CHANGED}`);
  }
}

/** A refusal that concerns one member only, which a restore of everything else can leave out. */
const isMemberFault = (error: unknown): error is ZipReadError & { member: string } =>
  error instanceof ZipReadError && !!error.member;

function openBackup(bytes: Uint8Array): BoundedZip {
  try {
    return BoundedZip.open(bytes, BACKUP_ARCHIVE_LIMITS);
  } catch (error) {
    throw backupReadFailure(error, true);
  }
}

function readMember(zip: BoundedZip, name: string, bound: number): Uint8Array {
  try {
    return zip.read(name, bound);
  } catch (error) {
    throw backupReadFailure(error);
  }
}

interface MetadataMember {
  /** The member's name as the archive spells it. */
  member: string;
  bytes: Uint8Array;
}

/** "name" or else "/name", read when present. */
function pickMember(zip: BoundedZip, name: string): MetadataMember | undefined {
  const found = [name, `/${name}`].find((candidate) => zip.has(candidate));
  return found === undefined
    ? undefined
    : { member: found, bytes: readMember(zip, found, METADATA_MEMBER_BYTES) };
}

/** Why a metadata member's text is no record; thrown with the fault's own words. */
class RecordFault extends Error {}

const isJsonObject = (value: unknown): value is object =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * A metadata member's record. Its text is scanned for depth before the parser sees it; one
 * that nests too deep, is not JSON or holds no JSON object throws a `RecordFault`.
 */
function parseJsonMember<T>(found: MetadataMember | undefined): T | undefined {
  if (found === undefined) return undefined;
  let value: unknown;
  try {
    value = parseBoundedJson(new TextDecoder().decode(found.bytes));
  } catch (error) {
    throw new RecordFault(
      error instanceof JsonDepthError
        ? `nests deeper than ${MAX_JSON_DEPTH} levels`
        : 'is not valid JSON, so its contents cannot be read',
    );
  }
  if (!isJsonObject(value))
    throw new RecordFault('holds no record, so its contents cannot be read');
  return value as T;
}

/** The quick check's reading: a member that is no record makes the backup damaged. */
function checkedJson<T>(found: MetadataMember | undefined): T | undefined {
  try {
    return parseJsonMember<T>(found);
  } catch (error) {
    if (!(error instanceof RecordFault)) throw error;
    throw new Error(`The backup is damaged: ${found!.member} ${error.message}. ${NOTHING_CHANGED}`);
  }
}

function tolerantJson<T>(found: MetadataMember | undefined, name: string): T | undefined {
  try {
    return parseJsonMember<T>(found);
  } catch {
    sessionLog('warn', `[Backup] Failed to parse ${name} in archive`);
    return undefined;
  }
}

function synthesisedManifest(meta: BackupMeta | undefined): BackupManifest {
  return {
    version: '1.0.0',
    deviceModel: meta?.device_name || 'Unknown',
    deviceSerial: 'Unknown',
    timestamp: meta?.generated_at || new Date().toISOString(),
    type: 'full',
    sounds: [],
    appVersion: APP_VERSION,
    totalSampleSize: 0,
  };
}

const readU16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const readU32 = (b: Uint8Array, o: number) =>
  (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;

interface SoundPayload {
  pcm: Uint8Array;
  /** Channels and rate from the WAV's "fmt " chunk, when it is a WAV. */
  format?: { channels: number; samplerate: number };
}

/** Raw PCM of a sound member: the first "data" chunk of a RIFF file, else the bytes whole. */
function soundPayload(bytes: Uint8Array): SoundPayload {
  if (bytes.length < 12 || new TextDecoder().decode(bytes.subarray(0, 4)) !== 'RIFF')
    return { pcm: bytes };
  let format: SoundPayload['format'];
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id === 'fmt ' && chunk.dataOffset + 8 <= bytes.length) {
      format = {
        channels: readU16(bytes, chunk.dataOffset + 2),
        samplerate: readU32(bytes, chunk.dataOffset + 4),
      };
    }
    if (chunk.id === 'data') {
      const end = Math.min(bytes.length, chunk.dataOffset + chunk.size);
      return { pcm: bytes.slice(chunk.dataOffset, end), format };
    }
  }
  return { pcm: bytes, format };
}

const SOUND_EXTENSION = /\.(wav|pcm)$/;

/** The manifest's entry per slot (the first one listed wins), so each lookup is constant time. */
function soundsBySlot(manifest: BackupManifest): Map<number, BackupSoundEntry> {
  const bySlot = new Map<number, BackupSoundEntry>();
  for (const entry of manifest.sounds) {
    if (entry && typeof entry.slot === 'number' && !bySlot.has(entry.slot)) {
      bySlot.set(entry.slot, entry);
    }
  }
  return bySlot;
}

/**
 * What the manifest entry's checks find wrong (the device's CRC-32 of the PCM, its byte count),
 * as a clause naming the member; null when the sound passes them. A record without a "crc" has
 * nothing to check; one whose "crc" is no CRC-32 is damage, as it is for a project.
 */
function manifestFault(
  path: string,
  pcm: Uint8Array,
  entry: BackupSoundEntry | undefined,
): string | null {
  const metadata: unknown = entry?.metadata;
  if (
    metadata &&
    typeof metadata === 'object' &&
    Object.prototype.hasOwnProperty.call(metadata, 'crc')
  ) {
    const fault = checksumFault(path, pcm, (metadata as { crc?: unknown }).crc);
    if (fault) return fault;
  }
  if (typeof entry?.size === 'number' && entry.size > 0 && entry.size !== pcm.length)
    return `${path} holds ${pcm.length} bytes of sound where the backup recorded ${entry.size}`;
  return null;
}

/**
 * The CRC-32 each project had when it was read from the device, when the manifest kept them
 * (null for a backup older than that). A list that is no record keeps none: every project is
 * then one whose checksum cannot be trusted.
 */
function projectChecksumsOf(manifest: BackupManifest): Record<string, unknown> | null {
  if (!('projectChecksums' in manifest)) return null;
  const kept = manifest.projectChecksums as unknown;
  return kept && typeof kept === 'object' && !Array.isArray(kept)
    ? (kept as Record<string, unknown>)
    : {};
}

const isCrc32 = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 0xffffffff;

/**
 * What is wrong with a member against the checksum the manifest lists for it, as a clause naming
 * the member; null when it matches. A value that is no CRC-32 (text, null, negative, fractional,
 * above 2^32-1) is damage, never a skipped check.
 */
function checksumFault(path: string, bytes: Uint8Array, listed: unknown): string | null {
  if (!isCrc32(listed))
    return `${path} has a checksum in the backup's list of contents that is not one (${JSON.stringify(listed) ?? String(listed)}), so it cannot be checked`;
  return crc32(bytes) === listed ? null : `${path} does not match its checksum`;
}

/**
 * What is wrong with a project against the checksum the manifest keeps for it, as a clause
 * naming the member; null when it matches or the backup predates project checksums. A value
 * that is no CRC-32 or no value at all is damage, never a skipped check.
 */
function projectChecksumFault(
  path: string,
  tar: Uint8Array,
  checksums: Record<string, unknown> | null,
  projectId: string,
): string | null {
  if (checksums === null) return null;
  if (!Object.prototype.hasOwnProperty.call(checksums, projectId))
    return `${path} has no checksum in the backup's list of contents, so it cannot be checked`;
  return checksumFault(path, tar, checksums[projectId]);
}

/**
 * Reads every sound and project member once, checking each against its CRC-32 (and a sound or
 * project against the checksum and size the manifest recorded), so a damaged backup fails here,
 * before a restore could write any of it. With `setAsideDamaged` a damaged sound or project is
 * left out and listed in `damaged` instead, so that everything else can still be restored.
 */
export async function parseBackupArchive(
  blob: Blob,
  stats?: ArchiveReadStats,
  options: ParseOptions = {},
): Promise<ParsedBackup> {
  const zip = openBackup(new Uint8Array(await blob.arrayBuffer()));
  const contested = options.refuseContested ? contestedMembers(zip) : null;
  if (contested) {
    throw new Error(
      `This backup holds more than one file for ${contested}, so it is not clear which one to restore. Nothing was loaded. Keep one file per slot (for example by taking a fresh backup) and load it again.`,
    );
  }
  try {
    return await readBackup(zip, options, stats);
  } finally {
    zip.reportTo(stats);
  }
}

/**
 * Slots and projects that more than one member claims, described with their first few members
 * and the count (one small record per slot, however many members); null when there are none.
 */
function contestedMembers(zip: BoundedZip): string | null {
  const claims = new MemberClaims();
  for (const { name } of zip.files) {
    const role = backupMemberRole(name);
    if (role)
      claims.add(
        role.project !== undefined ? `project P${role.project}` : `slot ${role.slot}`,
        name,
      );
  }
  return claims.describe();
}

/** A member's bytes, or the clause naming what is wrong with it when it concerns it alone. */
function readOrFault(
  zip: BoundedZip,
  path: string,
  bound: number,
): { bytes: Uint8Array } | { fault: string } {
  try {
    return { bytes: zip.read(path, bound) };
  } catch (error) {
    if (isMemberFault(error)) return { fault: memberFault(error, error.member) };
    throw backupReadFailure(error);
  }
}

async function readBackup(
  zip: BoundedZip,
  options: ParseOptions,
  stats?: ArchiveReadStats,
): Promise<ParsedBackup> {
  const meta = tolerantJson<BackupMeta>(pickMember(zip, 'meta.json'), 'meta.json');
  const manifest =
    tolerantJson<BackupManifest>(pickMember(zip, 'manifest.json'), 'manifest.json') ??
    synthesisedManifest(meta);
  if (!Array.isArray(manifest.sounds)) manifest.sounds = [];
  const listed = soundsBySlot(manifest);
  // One pass to index the manifest, then one look-up per sound member.
  let manifestSteps = manifest.sounds.length;
  const samples: ParsedBackup['samples'] = new Map();
  let pcmTotal = 0;
  const projects = new Map<string, Uint8Array>();
  const damaged: DamagedMember[] = [];
  const setAside = (fault: DamagedMember) => {
    if (!options.setAsideDamaged) throw new Error(damagedText([fault.what]));
    sessionLog('warn', `[Backup] Left out of the backup: ${fault.what}`);
    damaged.push(fault);
  };
  const projectChecksums = projectChecksumsOf(manifest);
  const projectPaths = new Map<string, string>();
  const readProject = (path: string, projectId: string) => {
    const read = readOrFault(zip, path, PROJECT_MEMBER_BYTES);
    if ('fault' in read) return setAside({ member: path, what: read.fault, projectId });
    const fault = projectChecksumFault(path, read.bytes, projectChecksums, projectId);
    if (fault) return setAside({ member: path, what: fault, projectId });
    projects.set(projectId, read.bytes);
    projectPaths.set(projectId, path);
  };
  const readSound = (path: string, slot: number) => {
    const found = memberSoundName(baseNameOf(path));
    const read = readOrFault(zip, path, SOUND_MEMBER_BYTES);
    if ('fault' in read) {
      setAside({ member: path, what: read.fault, slot });
      return;
    }
    const payload = soundPayload(read.bytes);
    const entry = listed.get(slot);
    manifestSteps += 1;
    if (stats) stats.manifestSteps = manifestSteps;
    const fault = manifestFault(path, payload.pcm, entry);
    if (fault) {
      setAside({ member: path, what: fault, slot });
      return;
    }
    let metadata: SampleMetadata | null;
    let settingsFrom: SettingsSource | undefined;
    if (entry && entry.metadata) metadata = entry.metadata;
    else if (entry) {
      // Listed without device metadata: the WAV header is the only truth about the layout.
      const fromHeader = payload.format ? { ...payload.format } : {};
      metadata =
        found || payload.format ? { ...(found ? { name: found } : {}), ...fromHeader } : null;
    } else ({ metadata, settingsFrom } = soundSettingsFromFile(read.bytes, found, payload.format));
    const previous = samples.get(slot);
    if (previous) pcmTotal -= previous.data.length;
    samples.set(slot, {
      data: payload.pcm,
      metadata,
      filename: path,
      ...(settingsFrom ? { settingsFrom } : {}),
      ...(options.keepWav && payload.format ? { wav: read.bytes } : {}),
    });
    pcmTotal += payload.pcm.length;
    if (!entry) {
      const recorded = metadata?.name;
      const added = {
        slot,
        filename: path,
        name: (typeof recorded === 'string' && recorded) || found || strippedMemberName(path),
        size: payload.pcm.length,
        metadata,
      };
      manifest.sounds.push(added);
      listed.set(slot, added);
    }
  };
  const roles = zip.files.flatMap(({ name: path }) => {
    const role = backupMemberRole(path);
    return role ? [{ path, role }] : [];
  });
  if (!options.soundSlots) {
    // One pass in the archive's order.
    for (const { path, role } of roles) {
      if (role.project !== undefined) readProject(path, role.project);
      else readSound(path, role.slot);
    }
  } else {
    // Every project first, then only the sounds they ask for.
    for (const { path, role } of roles)
      if (role.project !== undefined) readProject(path, role.project);
    const wanted = await options.soundSlots(projects);
    for (const { path, role } of roles)
      if (role.project === undefined && wanted.has(role.slot)) readSound(path, role.slot);
  }
  if (!manifest.totalSampleSize) manifest.totalSampleSize = pcmTotal;
  sessionLog(
    'info',
    `[Backup] Parsed ${manifest.type} backup: ${samples.size} samples, ${projects.size} projects, ${manifest.totalSampleSize} bytes`,
  );
  return {
    manifest,
    meta,
    samples,
    projects,
    projectPaths,
    ...(options.setAsideDamaged ? { damaged } : {}),
  };
}

/** Reads the central directory and the two metadata members only; sounds stay compressed. */
export async function getBackupInfo(blob: Blob, stats?: ArchiveReadStats): Promise<BackupInfo> {
  let zip: BoundedZip | undefined;
  try {
    zip = openBackup(new Uint8Array(await blob.arrayBuffer()));
    const metaBytes = pickMember(zip, 'meta.json');
    const manifestBytes = pickMember(zip, 'manifest.json');
    if (!metaBytes && !manifestBytes) {
      sessionLog('warn', '[Backup] Format validation failed: missing metadata files');
      return { isValid: false, error: 'Not a valid backup file (missing metadata)' };
    }
    const meta = checkedJson<BackupMeta>(metaBytes);
    let manifest = checkedJson<BackupManifest>(manifestBytes);
    if (!manifest && meta) {
      manifest = {
        ...synthesisedManifest(undefined),
        deviceModel: meta.device_name,
        timestamp: meta.generated_at,
        sounds: listedSounds(zip.files.map((entry) => entry.name)),
      };
    }
    return { isValid: true, manifest, meta };
  } catch (error) {
    const message = errorText(error, 'Failed to read backup file');
    sessionLog('warn', `[Backup] Failed to read backup info: ${message}`);
    return { isValid: false, error: message };
  } finally {
    zip?.reportTo(stats);
  }
}

function listedSounds(paths: string[]): BackupSoundEntry[] {
  const sounds: BackupSoundEntry[] = [];
  for (const path of paths) {
    const match = /^\/?(?:.*\/)?sounds\/(.+)$/.exec(path);
    if (!match || !SOUND_EXTENSION.test(match[1])) continue;
    const slot = memberSlot(match[1]);
    if (slot === null) continue;
    sounds.push({
      slot,
      filename: match[1],
      name: strippedMemberName(match[1]),
      size: 0,
      metadata: null,
    });
  }
  return sounds;
}

/**
 * Warnings for another model or device; an error only when there is nothing to restore, so a
 * backup of projects without samples still restores.
 */
export function validateBackupCompatibility(
  manifest: BackupManifest,
  targetModel: string,
  targetSerial?: string,
  projectCount = 0,
): BackupCompatibility {
  const warnings: string[] = [];
  const errors: string[] = [];
  if (manifest.deviceModel !== targetModel && manifest.deviceModel !== 'Unknown') {
    warnings.push(
      `Backup was created on ${manifest.deviceModel}, restoring to ${targetModel}. Some features may not be compatible.`,
    );
  }
  if (
    targetSerial &&
    targetSerial !== manifest.deviceSerial &&
    manifest.deviceSerial !== 'Unknown'
  ) {
    warnings.push(
      `Backup was created on a different device (${manifest.deviceSerial}). Restoring to ${targetSerial}.`,
    );
  }
  if (manifest.sounds.length === 0 && projectCount === 0)
    errors.push('Backup contains no samples.');
  sessionLog(
    'info',
    `[Backup] Compatibility check: ${warnings.length} warnings, ${errors.length} errors`,
  );
  return { isCompatible: errors.length === 0, warnings, errors };
}

export function isBackupFile(fileName: string): boolean {
  const lower = fileName.toLowerCase();
  return lower.endsWith('.ppak') || lower.endsWith('.pak');
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}
