// The projects and sounds of a backup (".pak") or project backup (".ppak") as the library import
// takes them: read by the one backup reader every tool shares, with the restore's checks (member
// checksums, the manifest's checksums and sizes, damaged or foreign project tars, members the
// manifest names but the archive lacks, doubled members) and, after the user agreed, everything
// but the damaged members.
import { buildDeviceSampleWav, deviceMetadataToWavOptions } from '../../audio';
import type { ZipReadStats } from '../../core';
import { isSynthSoundId, type SampleMetadata } from '../../device';
import {
  mendedText,
  allDamaged,
  damagedText,
  damageText,
  decodeDeviceProject,
  GROUP_LETTERS,
  describeDamaged,
  findMissingMembers,
  getBackupInfo,
  loadBackupForRestore,
  backupLacksText,
  describeMissingMembers,
  refusalTextFor,
  withoutDamaged,
  type DamagedMember,
  type ParsedBackup,
  type SettingsSource,
  type UncheckedMembers,
} from '../../project-codec';

export const NOTHING_ADDED = 'Nothing was added to the library.';

/**
 * A backup refused for damaged members: every one is named, and `damaged` lets the caller offer
 * to import everything else (`withoutDamaged`).
 */
export class DamagedArchiveError extends Error {
  constructor(
    readonly damaged: DamagedMember[],
    /** How many projects everything else holds; nothing is offered when there are none. */
    readonly projectsLeft: number,
  ) {
    super(damagedText(damaged, 'library'));
    this.name = 'DamagedArchiveError';
  }
}

/** The offer beside a damaged archive's refusal, as the restore makes it. */
export function importEverythingElseText(damaged: DamagedMember[]): string {
  return `Everything else in this backup is whole. You can import it without ${describeDamaged(damaged)}.`;
}

export interface ArchiveSound {
  wavData: Uint8Array;
  name: string;
  metadata?: SampleMetadata;
  /** Where the settings came from when the archive's manifest had none for the sound. */
  settingsFrom?: SettingsSource;
  /** The device's checksum the sound matched; absent when the backup held none for it. */
  checkedChecksum?: number;
}

export interface ArchiveProject {
  name: string;
  tarData: Uint8Array;
  /** The backup's id of the project ("01"). */
  id?: string;
  /** The checksum the backup kept for it, which it matched; absent when it kept none. */
  checkedChecksum?: number;
}

export interface BackupProjects {
  projects: ArchiveProject[];
  /** The sound of a slot, when the archive holds it whole. */
  sound(slot: number): ArchiveSound | undefined;
  /** Why the archive does not hold a sound it should: listed and absent, or left out damaged. */
  lacks(slot: number): 'missing' | 'damaged' | null;
  modelLabel: string | null;
  /** What the user is told besides: members left out, projects the archive lacks. */
  notices: string[];
  /** What of the archive no checksum recorded on the device vouches for. */
  unchecked: UncheckedMembers;
}

/** A device file name with no name of its own ("007.pcm"), as the manifest keeps for those. */
const BARE_FILE_NAME = /^\d{1,3}(\.(pcm|wav))?$/i;
const nameOf = (value: string | undefined) =>
  value && value.trim() !== '' && !BARE_FILE_NAME.test(value.trim()) ? value : undefined;

/** The name of a member's base name ("012 Snare 2.wav" gives "Snare 2"), else "Sound <slot>". */
function memberName(path: string, slot: number): string {
  const base = path.slice(path.lastIndexOf('/') + 1);
  return (
    base
      .replace(/^\d{1,3}\s*/, '')
      .replace(/\.(wav|pcm)$/i, '')
      .trim() || `Sound ${slot}`
  );
}

function soundOf(backup: ParsedBackup, slot: number): ArchiveSound | undefined {
  const sample = backup.samples.get(slot);
  if (!sample) return undefined;
  const crc = backup.unchecked.sounds.includes(slot) ? undefined : sample.metadata?.crc;
  // An entry the reader added for a member the manifest lacks names it by its path only.
  const entry = backup.manifest.sounds.find(
    (s) => s.slot === slot && s.filename !== sample.filename,
  );
  const metadata = sample.metadata ?? undefined;
  // The member's file name lost any "/" of the device's name; the record kept it.
  const name = nameOf(metadata?.name) ?? nameOf(entry?.name) ?? memberName(sample.filename, slot);
  return {
    // A WAV as the archive holds it; raw PCM becomes a device WAV with its record.
    wavData:
      sample.wav ?? buildDeviceSampleWav(sample.data, deviceMetadataToWavOptions(sample.metadata)),
    name,
    ...(metadata ? { metadata: { ...metadata } } : {}),
    ...(sample.settingsFrom ? { settingsFrom: sample.settingsFrom } : {}),
    ...(crc !== undefined ? { checkedChecksum: crc } : {}),
  };
}

/**
 * What the import says of damage confined to sounds no imported project plays: the backup is
 * damaged, nothing damaged came in, and what to do for a restore of the device.
 */
export function unplayedDamageText(damaged: DamagedMember[]): string {
  const what = describeDamaged(damaged);
  const them = damaged.length === 1 ? 'it' : 'them';
  return `${damageText(damaged)} No imported project plays ${what}, so nothing damaged was added; to restore the device, use another copy of this backup if you need ${them}.`;
}

/**
 * The sounds the projects' sample pads play: only those are imported, so only those are read
 * and checked. A project that does not decode asks for none; it is refused on its own later.
 */
async function playedSlots(projects: ReadonlyMap<string, Uint8Array>): Promise<Set<number>> {
  const slots = new Set<number>();
  for (const [id, tar] of projects) {
    try {
      const decoded = await decodeDeviceProject(tar, `P${id}`);
      for (const group of GROUP_LETTERS)
        for (const pad of decoded.groups[group])
          if (pad.padType !== 'synth' && pad.soundId > 0 && !isSynthSoundId(pad.soundId))
            slots.add(pad.soundId);
    } catch {
      // judged by the project checks that follow
    }
  }
  return slots;
}

export interface BackupImportOptions {
  stats?: ZipReadStats;
  /** The user agreed to import everything but the damaged members named before. */
  withoutDamaged?: boolean;
}

/** Reads and checks the whole archive; a refusal says what the restore would say. */
export async function readBackupProjects(
  bytes: Uint8Array,
  fileName: string,
  isPpak: boolean,
  options: BackupImportOptions,
): Promise<BackupProjects> {
  const blob = new Blob([bytes as BlobPart]);
  const info = await getBackupInfo(blob);
  // A project backup written before backups carried records has neither: it is read by names.
  const hasRecords = info.isValid || !info.lacksRecords;
  if (!info.isValid && hasRecords)
    throw new Error(refusalTextFor(info.refusal ?? info.error, 'library'));
  let parsed: ParsedBackup;
  let played = new Set<number>();
  try {
    parsed = await loadBackupForRestore(blob, options.stats, {
      setAsideDamaged: true,
      keepWav: true,
      soundSlots: async (projects) => (played = await playedSlots(projects)),
      // the sounds no pad plays are checked too, so damage in them is told
      checkUnwanted: true,
    });
  } catch (error) {
    throw new Error(refusalTextFor(error, 'library'));
  }
  const damaged = allDamaged(parsed);
  const unplayed = damaged.filter((d) => d.slot !== undefined && !played.has(d.slot));
  const taken = damaged.filter((d) => !unplayed.includes(d));
  const backup = damaged.length > 0 ? withoutDamaged(parsed, damaged) : parsed;
  // Refused in the restore's words, naming all the damage, when any of it is the import's.
  if (taken.length > 0 && (!options.withoutDamaged || backup.projects.size === 0))
    throw new DamagedArchiveError(damaged, backup.projects.size);
  const missing = findMissingMembers(backup);
  if (backup.projects.size === 0 && missing.missingProjects.length === 0 && damaged.length === 0)
    throw new Error(
      isPpak
        ? 'Invalid .ppak file: no project tar found'
        : 'Invalid .pak file: no project tars found',
    );
  const notices: string[] = [];
  if (taken.length > 0)
    notices.push(
      `Not imported: ${describeDamaged(taken)}, ${taken.length === 1 ? 'whose file in the backup is' : 'whose files in the backup are'} damaged.`,
    );
  if (unplayed.length > 0) notices.push(unplayedDamageText(unplayed));
  const mended = mendedText(parsed.mended);
  if (mended) notices.push(mended);
  if (missing.missingProjects.length > 0)
    notices.push(
      `${backupLacksText(describeMissingMembers({ missingSounds: [], missingProjects: missing.missingProjects }))} The rest was added.`,
    );
  const label = parsed.meta?.device_name ?? '';
  const stem = fileName.endsWith('.ppak') ? fileName.slice(0, -'.ppak'.length) : fileName;
  const missingSlots = new Set(missing.missingSounds);
  const damagedSlots = new Set(damaged.flatMap((d) => (d.slot === undefined ? [] : [d.slot])));
  const checksums = backup.manifest.projectChecksums ?? {};
  return {
    projects: [...backup.projects].map(([id, tarData]) => {
      const crc = backup.unchecked.projects.includes(id) ? undefined : checksums[id];
      return {
        name: isPpak ? stem : `P${id.padStart(2, '0')}`,
        tarData,
        id,
        ...(crc !== undefined ? { checkedChecksum: crc } : {}),
      };
    }),
    unchecked: backup.unchecked,
    modelLabel: label && label !== 'Unknown' ? label : null,
    sound: (slot) => soundOf(backup, slot),
    lacks: (slot) =>
      missingSlots.has(slot) ? 'missing' : damagedSlots.has(slot) ? 'damaged' : null,
    notices,
  };
}
