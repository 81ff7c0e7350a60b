// What every reader of a backup checks besides the members' checksums: project tars the device
// could not read, members the manifest names but the archive lacks, and the backup less its
// damaged members (what "everything else" holds).
import { checkProjectArchive } from '../codec/projectCodec';
import { parseBackupArchive } from './BackupArchive';
import { cappedList, joinAnd } from './listText';
import type {
  ArchiveReadStats,
  DamagedMember,
  ParsedBackup,
  ParseOptions,
  UncheckedMembers,
} from './backupTypes';

/** Members the manifest names that the archive lacks; damaged ones are told apart, not here. */
export function findMissingMembers(backup: ParsedBackup): {
  missingSounds: number[];
  missingProjects: string[];
} {
  const damaged = backup.damaged ?? [];
  const damagedSlots = new Set(damaged.map((d) => d.slot));
  const damagedProjects = new Set(damaged.map((d) => d.projectId));
  const missingSounds = [
    ...new Set(
      backup.manifest.sounds
        .map((s) => s.slot)
        .filter((s) => !backup.samples.has(s) && !damagedSlots.has(s)),
    ),
  ].sort((a, b) => a - b);
  const missingProjects = (backup.manifest.projects ?? []).filter(
    (id) => !backup.projects.has(id) && !damagedProjects.has(id),
  );
  return { missingSounds, missingProjects };
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

/**
 * Project tars the device could not read: a damaged header, a cut-off or foreign file, a tar
 * without any project member.
 */
export function findDamagedProjects(backup: ParsedBackup): DamagedMember[] {
  const damaged: DamagedMember[] = [];
  for (const [projectId, tar] of backup.projects) {
    try {
      checkProjectArchive(tar);
    } catch (error) {
      const member = backup.projectPaths?.get(projectId) ?? `/projects/P${projectId}.tar`;
      const why = ((error instanceof Error && error.message) || String(error)).replace(/\.$/, '');
      damaged.push({
        member,
        what: `${member} is not a project the device can read (${lowerFirst(why)})`,
        projectId,
      });
    }
  }
  return damaged;
}

/** Every damaged member: those the reader set aside, then the project tars no device reads. */
export function allDamaged(backup: ParsedBackup): DamagedMember[] {
  const known = backup.damaged ?? [];
  const found = findDamagedProjects(backup);
  return [...known, ...found.filter((f) => !known.some((k) => k.member === f.member))];
}

/** "project P01 and the sounds for slots 2 and 5": what nothing checked. */
export function describeUnchecked(
  unchecked: UncheckedMembers,
  projectsText?: (ids: string[]) => string,
): string {
  const parts: string[] = [];
  const projects = unchecked.projects;
  if (projects.length > 0)
    parts.push(
      projectsText?.(projects) ??
        `${projects.length === 1 ? 'project' : 'projects'} ${cappedList(
          projects.map((p) => `P${p}`),
          'and',
        )}`,
    );
  const sounds = unchecked.sounds;
  if (sounds.length > 0)
    parts.push(
      `the ${sounds.length === 1 ? 'sound for slot' : 'sounds for slots'} ${cappedList(sounds.map(String), 'and')}`,
    );
  return joinAnd(parts);
}

/**
 * What every reader says of what nothing checked (the restore's preview, the library's import,
 * the viewer of a library project, which holds them: `holder`); empty when everything was
 * checked.
 */
export function uncheckedText(
  unchecked: UncheckedMembers,
  holder = 'this backup',
  projectsText?: (ids: string[]) => string,
): string {
  const what = describeUnchecked(unchecked, projectsText);
  if (!what) return '';
  const one = unchecked.projects.length + unchecked.sounds.length === 1;
  return `Not checked: ${holder} holds no checksum recorded on the device for ${what}, so a change to ${one ? 'its file' : 'their files'} since ${one ? 'it was' : 'they were'} read from the device would not be noticed.`;
}

/** The backup less its damaged members: what "everything else" holds. */
export function withoutDamaged(backup: ParsedBackup, damaged: DamagedMember[]): ParsedBackup {
  const projects = new Map(backup.projects);
  const samples = new Map(backup.samples);
  for (const fault of damaged) {
    if (fault.projectId !== undefined) projects.delete(fault.projectId);
    if (fault.slot !== undefined) samples.delete(fault.slot);
  }
  const unchecked = {
    sounds: backup.unchecked.sounds.filter((slot) => samples.has(slot)),
    projects: backup.unchecked.projects.filter((id) => projects.has(id)),
  };
  return { ...backup, projects, samples, damaged, unchecked };
}

/** "the sounds for slots 4, 7 and project P03" */
export function describeMissingMembers(missing: {
  missingSounds: number[];
  missingProjects: string[];
}): string {
  const parts: string[] = [];
  const sounds = missing.missingSounds;
  if (sounds.length > 0)
    parts.push(
      `the ${sounds.length === 1 ? 'sound for slot' : 'sounds for slots'} ${cappedList(sounds.map(String))}`,
    );
  const projects = missing.missingProjects;
  if (projects.length > 0)
    parts.push(
      `${projects.length === 1 ? 'project' : 'projects'} ${cappedList(projects.map((p) => `P${p}`))}`,
    );
  return joinAnd(parts);
}

/** What a backup lacks that its list of contents names, in every reader's words. */
export function backupLacksText(what: string): string {
  return `This backup lacks ${what}, which its list of contents names: the files were renamed or removed from the archive.`;
}

/** "the sound for slot 2 and project P01": what damaged members hold. */
export function describeDamaged(damaged: DamagedMember[]): string {
  return describeMissingMembers({
    missingSounds: damaged.flatMap((d) => (d.slot === undefined ? [] : [d.slot])),
    missingProjects: damaged.flatMap((d) => (d.projectId === undefined ? [] : [d.projectId])),
  });
}

/**
 * A backup as every reader loads it: refused, before any member is read, when more than one
 * member claims a slot or project (the reader keeps one member per slot, so the others would be
 * left out without a word).
 */
export function loadBackupForRestore(
  blob: Blob,
  stats?: ArchiveReadStats,
  options: ParseOptions = {},
): Promise<ParsedBackup> {
  return parseBackupArchive(blob, stats, { ...options, refuseContested: true });
}

/** How many mended sounds a text names before it counts the rest. */
const NAMED_MENDS = 5;

/**
 * What was mended in a file's sound records without loss, so the device takes them ("Mended
 * for the device: slot 2: name cut to 16 characters ..."); empty when nothing was.
 */
export function mendedText(mended: readonly string[] | undefined): string {
  if (!mended || mended.length === 0) return '';
  const more = mended.length - NAMED_MENDS;
  const named = mended.slice(0, NAMED_MENDS).join('; ');
  return `Mended for the device: ${named}${more > 0 ? `; and ${more} more ${more === 1 ? 'sound' : 'sounds'}` : ''}.`;
}
