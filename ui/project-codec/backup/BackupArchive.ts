// The backup archive (".pak" whole device, ".ppak" one project): writer, reader, quick check,
// compatibility check, the plain samples export and the file-name rules. The writer lives in
// `backupWriter.ts`, the two records' schemas in `backupSchemas.ts`.
import { APP_VERSION, BoundedZip, crc32, errorText, sessionLog, ZipReadError } from '../../core';
import {
  checkSoundValues,
  modelValues,
  resolveDeviceModel,
  type ModelValues,
  type SampleMetadata,
} from '../../device';
import {
  BACKUP_ARCHIVE_LIMITS,
  METADATA_MEMBER_BYTES,
  PROJECT_MEMBER_BYTES,
  SOUND_MEMBER_BYTES,
} from '../archive/archiveBounds';
import { soundSettingsFromFile, type SettingsSource } from '../archive/backupSoundSettings';
import { MemberClaims } from '../archive/memberClaims';
import {
  readManifestRecord,
  readMetaRecord,
  UnreadableRecord,
  unreadableRecordText,
  type ManifestReading,
  type RecordMember,
} from './backupRecords';
import type {
  ArchiveReadStats,
  BackupCompatibility,
  BackupInfo,
  BackupManifest,
  BackupMeta,
  BackupSoundEntry,
  DamagedMember,
  ParsedBackup,
  ParseOptions,
} from './backupTypes';
import {
  baseNameOf,
  backupMemberRole,
  memberSlot,
  memberSoundName,
  strippedMemberName,
} from './sampleNames';
import { BackupRefusal, nothingDone, type BackupReader } from './backupRefusal';
import { damagedRefusal } from './damagedText';
import { soundPayload } from './soundPayload';

export {
  createBackupArchive,
  createSamplesExport,
  generateBackupFilename,
  generateSamplesExportFilename,
} from './backupWriter';

const NOTHING_CHANGED = 'Nothing was changed on the device.';

/** "<what> Nothing was changed on the device.<then>" in each reader's words. */
const unchanged = (what: string, then = '') =>
  new BackupRefusal((reader) => `${what} ${nothingDone(reader, NOTHING_CHANGED)}${then}`);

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
      // the reader's refusal of a member names it ("damaged local header of 02.pcm")
      return error.message;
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
    return unchanged(
      `This backup file is malformed (${error.message}), so it cannot be read safely.`,
      ' Use another copy of the backup.',
    );
  const member = error.member;
  if (member && error.kind !== 'unsupported') return damagedRefusal([memberFault(error, member)]);
  switch (error.kind) {
    case 'too-large':
      return unchanged('This backup file lists more members than any backup holds.');
    case 'not-zip':
      return unchanged(
        'This file is not a backup (it is not a ZIP archive). Choose a .pak or .ppak file.',
      );
    case 'unsupported':
      return unchanged(
        `This backup file uses a ZIP feature that cannot be read (${error.message}).`,
      );
    default:
      return unchanged('This backup file is incomplete or damaged.');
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

/** "name" or else "/name", read when present. */
function pickMember(zip: BoundedZip, name: string): RecordMember | undefined {
  const found = [name, `/${name}`].find((candidate) => zip.has(candidate));
  return found === undefined
    ? undefined
    : { member: found, bytes: readMember(zip, found, METADATA_MEMBER_BYTES) };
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

interface BackupRecords extends ManifestReading {
  meta?: BackupMeta;
  /** The manifest's member name, or "manifest.json" when the archive has none. */
  manifestMember: string;
}

/**
 * The two records as the whole reader takes them. A record whose text is no JSON record at all
 * is left out with a warning and the members are read by their names (every caller's quick
 * check has refused such a file already); a record that does not fit its schema is damage: the
 * backup is refused, or a sound's or project's entry set aside.
 */
function readRecords(zip: BoundedZip, stats?: ArchiveReadStats): BackupRecords {
  const tolerate = <T>(found: RecordMember | undefined, read: (f: RecordMember) => T) => {
    if (!found) return undefined;
    try {
      return read(found);
    } catch (error) {
      if (!(error instanceof UnreadableRecord)) throw error;
      sessionLog('warn', `[Backup] Failed to parse ${found.member.replace(/^\//, '')} in archive`);
      return undefined;
    }
  };
  const meta = tolerate(pickMember(zip, 'meta.json'), readMetaRecord);
  const manifestFound = pickMember(zip, 'manifest.json');
  const reading = tolerate(manifestFound, (found) => readManifestRecord(found, stats));
  return {
    meta,
    manifestMember: manifestFound?.member ?? 'manifest.json',
    ...(reading ?? {
      manifest: synthesisedManifest(meta),
      soundFaults: new Map(),
      projectFaults: new Map(),
    }),
  };
}

const SOUND_EXTENSION = /\.(wav|pcm)$/;

/**
 * What the manifest entry's checks find wrong (the device's CRC-32 of the PCM, its byte count),
 * as a clause naming the member; null when the sound passes them or its entry has no checksum
 * (a sound the manifest lists as not checked, or one of an older backup).
 */
function manifestFault(
  path: string,
  pcm: Uint8Array,
  entry: BackupSoundEntry | undefined,
): string | null {
  const crc = entry?.metadata?.crc;
  if (crc !== undefined && crc32(pcm) !== crc) return `${path} does not match its checksum`;
  if (entry?.size !== undefined && entry.size !== pcm.length)
    return `${path} holds ${pcm.length} bytes of sound where the backup recorded ${entry.size}`;
  return null;
}

const NO_PROJECT_CHECKSUM =
  "has no checksum in the backup's list of contents, so it cannot be checked";

/**
 * A project against the checksum the manifest keeps for it: 'checked' when it matches,
 * 'unchecked' when the manifest lists it as not checked or is older than project checksums,
 * else the clause naming what is wrong. A manifest that keeps checksums, or says what was not
 * checked, and has none for this project has damage, not a check left out.
 */
function projectCheck(
  path: string,
  tar: Uint8Array,
  manifest: BackupManifest,
  projectId: string,
): 'checked' | 'unchecked' | string {
  if (manifest.unchecked?.projects.includes(projectId)) return 'unchecked';
  const checksums = manifest.projectChecksums;
  const listed =
    checksums && Object.hasOwn(checksums, projectId) ? checksums[projectId] : undefined;
  if (listed !== undefined)
    return crc32(tar) === listed ? 'checked' : `${path} does not match its checksum`;
  if (checksums || manifest.unchecked) return `${path} ${NO_PROJECT_CHECKSUM}`;
  return 'unchecked';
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
    throw new BackupRefusal((reader: BackupReader) => {
      const [take, again] = reader === 'restore' ? ['restore', 'load'] : ['import', 'import'];
      return `This backup holds more than one file for ${contested}, so it is not clear which one to ${take}. ${nothingDone(reader, 'Nothing was loaded.')} Keep one file per slot (for example by taking a fresh backup) and ${again} it again.`;
    });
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
  const { meta, manifest, manifestMember, soundFaults, projectFaults } = readRecords(zip, stats);
  const values = backupModelValues(manifest, meta);
  const mended: string[] = [];
  // A manifest that says what was not checked lists every sound it holds; an older one may not.
  const listsEverything = manifest.unchecked !== undefined;
  const listed = new Map(manifest.sounds.map((entry) => [entry.slot, entry]));
  // One pass to index the manifest, then one look-up per sound member.
  let manifestSteps = manifest.sounds.length;
  const samples: ParsedBackup['samples'] = new Map();
  let pcmTotal = 0;
  const projects = new Map<string, Uint8Array>();
  const damaged: DamagedMember[] = [];
  const uncheckedSounds = new Set<number>();
  const uncheckedProjects = new Set<string>();
  const told = { slots: new Set<number>(), projects: new Set<string>() };
  const setAside = (fault: DamagedMember) => {
    if (fault.slot !== undefined) told.slots.add(fault.slot);
    if (fault.projectId !== undefined) told.projects.add(fault.projectId);
    if (!options.setAsideDamaged) throw damagedRefusal([fault.what]);
    sessionLog('warn', `[Backup] Left out of the backup: ${fault.what}`);
    damaged.push(fault);
  };
  const projectPaths = new Map<string, string>();
  const readProject = (path: string, projectId: string) => {
    const listing = projectFaults.get(projectId);
    if (listing) return setAside({ member: path, what: listing, projectId });
    const read = readOrFault(zip, path, PROJECT_MEMBER_BYTES);
    if ('fault' in read) return setAside({ member: path, what: read.fault, projectId });
    const check = projectCheck(path, read.bytes, manifest, projectId);
    if (check !== 'checked' && check !== 'unchecked')
      return setAside({ member: path, what: check, projectId });
    if (check === 'unchecked') uncheckedProjects.add(projectId);
    else uncheckedProjects.delete(projectId);
    projects.set(projectId, read.bytes);
    projectPaths.set(projectId, path);
  };
  /** `keep` false: the sound is read and checked, and nothing of it is kept. */
  const readSound = (path: string, slot: number, keep = true) => {
    const listing = soundFaults.get(slot);
    if (listing) return setAside({ member: path, what: listing, slot });
    const found = memberSoundName(baseNameOf(path));
    const read = readOrFault(zip, path, SOUND_MEMBER_BYTES);
    if ('fault' in read) return setAside({ member: path, what: read.fault, slot });
    const payload = soundPayload(read.bytes);
    const entry = listed.get(slot);
    manifestSteps += 1;
    if (stats) stats.manifestSteps = manifestSteps;
    const fault = entry
      ? manifestFault(path, payload.pcm, entry)
      : listsEverything
        ? `${path} is not in the backup's list of contents, so it cannot be checked`
        : null;
    if (fault) return setAside({ member: path, what: fault, slot });
    if (!keep) return;
    if (entry?.metadata?.crc === undefined) uncheckedSounds.add(slot);
    else uncheckedSounds.delete(slot);
    let metadata: SampleMetadata | null;
    let settingsFrom: SettingsSource | undefined;
    if (entry && entry.metadata) metadata = entry.metadata;
    else if (entry) {
      // Listed without device metadata: the WAV header is the only truth about the layout.
      const fromHeader = payload.format ? { ...payload.format } : {};
      metadata =
        found || payload.format ? { ...(found ? { name: found } : {}), ...fromHeader } : null;
    } else {
      const fromFile = soundSettingsFromFile(read.bytes, found, payload.format);
      if ('fault' in fromFile)
        return setAside({ member: path, what: `${path}: ${fromFile.fault}`, slot });
      ({ metadata, settingsFrom } = fromFile);
    }
    const fit = fitToModel(slot, metadata, values);
    if ('fault' in fit) return setAside({ member: path, what: fit.fault, slot });
    if (fit.mended) {
      metadata = fit.record;
      mended.push(fit.mended);
    }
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
        name: recorded || found || strippedMemberName(path),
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
    // Every project first, then only the sounds they ask for (and the others checked, if asked).
    for (const { path, role } of roles)
      if (role.project !== undefined) readProject(path, role.project);
    const wanted = await options.soundSlots(projects);
    for (const { path, role } of roles)
      if (role.project === undefined && (wanted.has(role.slot) || options.checkUnwanted))
        readSound(path, role.slot, wanted.has(role.slot));
  }
  // A damaged entry whose member the archive lacks is still damage in the list of contents.
  for (const [slot, what] of soundFaults)
    if (!told.slots.has(slot)) setAside({ member: manifestMember, what, slot });
  for (const [projectId, what] of projectFaults)
    if (!told.projects.has(projectId)) setAside({ member: manifestMember, what, projectId });
  // Damage is listed in the archive's order, whatever order the members were read in, so every
  // reader names the same damage in the same words.
  const place = new Map(zip.files.map(({ name }, index) => [name, index]));
  damaged.sort((a, b) => (place.get(a.member) ?? -1) - (place.get(b.member) ?? -1));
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
    ...(mended.length > 0 ? { mended } : {}),
    unchecked: {
      sounds: [...uncheckedSounds].sort((a, b) => a - b),
      projects: [...uncheckedProjects].sort(),
    },
  };
}

/** What the backup's own device takes: its model's values, or any model's when not known. */
function backupModelValues(manifest: BackupManifest, meta: BackupMeta | undefined): ModelValues {
  return modelValues(
    resolveDeviceModel(manifest.deviceModel) ??
      resolveDeviceModel(meta?.device_sku) ??
      resolveDeviceModel(meta?.device_name),
  );
}

/**
 * A sound's record against what the backup's device takes: a value it does not take is damage
 * (that device never held it), what is mended without loss is kept mended and said.
 */
function fitToModel(
  slot: number,
  metadata: SampleMetadata | null,
  values: ModelValues,
): { fault: string } | { record: SampleMetadata | null; mended?: string } {
  if (!metadata) return { record: null };
  const fit = checkSoundValues(metadata, values);
  if (fit.refused.length > 0) return { fault: `slot ${slot}: ${fit.refused.join('; ')}` };
  if (fit.mended.length === 0) return { record: metadata };
  return { record: fit.record as SampleMetadata, mended: `slot ${slot}: ${fit.mended.join('; ')}` };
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
      return {
        isValid: false,
        error: 'Not a valid backup file (missing metadata)',
        lacksRecords: true,
      };
    }
    const meta = metaBytes && readMetaRecord(metaBytes);
    // Faults confined to one entry are left to the whole reader, which sets that entry aside.
    let manifest = manifestBytes && readManifestRecord(manifestBytes, stats).manifest;
    if (!manifest && meta) {
      manifest = {
        ...synthesisedManifest(undefined),
        deviceModel: meta.device_name ?? 'Unknown',
        timestamp: meta.generated_at,
        sounds: listedSounds(zip.files.map((entry) => entry.name)),
      };
    }
    return { isValid: true, manifest, meta };
  } catch (error) {
    const refusal =
      error instanceof UnreadableRecord
        ? new BackupRefusal((reader) => unreadableRecordText(error, reader))
        : error;
    const message = errorText(refusal, 'Failed to read backup file');
    sessionLog('warn', `[Backup] Failed to read backup info: ${message}`);
    return { isValid: false, error: message, refusal };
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
