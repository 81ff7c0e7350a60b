// Pushing a library project into a device slot with the samples its pads play. Before anything
// is written it compares what each slot the pads play holds now with the library's copy, and
// asks when the library lacks a sound or a slot holds another one. Then each sample goes where
// the device accepts it without replacing a different sound, identical content already on the
// device is reused, uploads are paced and proved against the device's own listing, and the pads
// are pointed at the slots the samples really landed in before the project archive is written.
import { errorKind, errorText, KindedError } from '../../core';
import type { DeviceFileEntry, DeviceModelId } from '../../device';
import {
  collectProjectSoundIds,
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
import {
  type LibraryProject,
  getProject,
  getDeviceProjectName,
  isDamaged,
  libraryCopyDamage,
  libraryCopyDamageText,
} from '../../library';
import { checkProjectCompatibility } from './projectCompatibility';
import { projectValuesRefusal } from './projectValues';
import { padsBySound, SamplePlacer, type PlannedSample, type PushWarning } from './samplePlacer';
import {
  lackingSentence,
  noSoundsToAskAbout,
  PUSH_DECLINED_TEXT,
  pushStoppedText,
  soundCheckOf,
  type ProjectSoundCheck,
} from './soundCheck';

const MIB = 1_048_576;

export interface PushOptions {
  /** Asked with the device project's name before it is replaced; false cancels. */
  confirmOverwrite?: (deviceProjectName: string) => Promise<boolean>;
  /**
   * Asked before anything is written when the library lacks a sound the pads play or a slot
   * holds another sound than the library's copy; false cancels (nothing is written). Without
   * it the push goes on and says so in its warnings.
   */
  confirmSounds?: (check: ProjectSoundCheck) => Promise<boolean>;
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
  /** Everything that keeps the pads from playing the project's own sounds; empty when none. */
  warnings: PushWarning[];
  /** What the survey before the first write found (also when no question was asked). */
  check: ProjectSoundCheck;
  /** What was mended in the sounds' records so the device keeps them, one clause per sound. */
  mended?: string[];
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

/**
 * Refuses, before anything is written, a library copy whose archive or sounds no longer match
 * the checksums they were checked against when they came in.
 */
export function assertLibraryCopyWhole(
  record: Pick<LibraryProject, 'name' | 'tarData' | 'checkedChecksum' | 'samples'>,
): void {
  const damage = libraryCopyDamage(record);
  if (isDamaged(damage))
    throw new Error(
      libraryCopyDamageText(record.name, damage, 'Nothing was written to the device.'),
    );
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

/** What the push found of the slots the pads play, before writing, and how it places them. */
interface SoundPlan {
  placer: SamplePlacer;
  planned: PlannedSample[];
  check: ProjectSoundCheck;
  pads: Map<number, string[]>;
}

/**
 * Reads what every slot the project's pads play holds now and compares it with the library's
 * copy; writes nothing. Null when the project plays no sound at all.
 */
async function planSounds(
  record: LibraryProject,
  connection: ProjectDeviceConnection,
  options: PushOptions,
): Promise<SoundPlan | null> {
  const samples = record.samples ?? [];
  // the pads, to tell which sounds the project plays and who plays each
  const project = await decodeProject(record.tarData, record.name).catch(() => null);
  const pads = padsBySound(project);
  const held = new Set(samples.map((s) => s.soundId));
  const lackingIds = project
    ? collectProjectSoundIds(project.groups).filter((id) => !held.has(id))
    : [];
  if (samples.length === 0 && lackingIds.length === 0) return null;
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
    held,
    options.targetModel ?? null,
    options.sleep ?? defaultSleep,
  );
  await placer.indexDeviceContent(options.deviceSerial ?? null);
  const planned = await placer.survey(samples);
  const lacking = [];
  for (const slot of lackingIds) {
    // a read-only factory sound is always there, the same on every device of the model
    if (!placer.isReadOnly(slot)) lacking.push({ slot, holds: await placer.soundIn(slot) });
  }
  // a sample sent to a free slot must not land where the pads expect a sound the library lacks
  placer.reserve(lackingIds);
  return { placer, planned, check: soundCheckOf(planned, lacking, pads), pads };
}

const NOTHING_TO_ASK: ProjectSoundCheck = { lacking: [], changed: [] };

/**
 * What pushing the library project would meet on the device (sounds the library lacks, slots
 * holding another sound), read without writing anything: a set load asks once for all its
 * projects before it writes the first.
 */
export async function surveyProjectSounds(
  projectId: string,
  connection: ProjectDeviceConnection,
  options: Pick<PushOptions, 'targetModel' | 'deviceSerial'> = {},
): Promise<ProjectSoundCheck> {
  const record = await getProject(projectId);
  if (!record) throw new Error(`Project ${projectId} not found in library`);
  return (await planSounds(record, connection, options))?.check ?? NOTHING_TO_ASK;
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
  // what is sent is these bytes: they must still be the ones checked when they came in
  assertLibraryCopyWhole(record);
  assertProjectPushable(record);
  if (options.targetModel) {
    const compatibility = checkProjectCompatibility(record, options.targetModel);
    if (!compatibility.compatible) {
      throw new Error(compatibility.message ?? 'Project is not compatible with this device');
    }
  }
  const refusal = projectValuesRefusal(
    [{ record, project: Number(slot) }],
    options.targetModel ?? null,
  );
  if (refusal) throw new Error(refusal);
  onProgress(10);
  const projects = await findDeviceFolder(connection, 'projects');
  onProgress(20);
  const deviceName = await getDeviceProjectName(slot, connection);
  if (deviceName && options.confirmOverwrite && !(await options.confirmOverwrite(deviceName))) {
    throw new Error('Upload cancelled by user');
  }
  onProgress(30);

  const samples = record.samples ?? [];
  const result: PushResult = {
    uploaded: 0,
    skipped: 0,
    reused: 0,
    moves: new Map(),
    warnings: [],
    check: NOTHING_TO_ASK,
  };
  let tar = record.tarData;
  let written: SamplePlacer | null = null;
  // what the slots hold now against the library's copy: read only, nothing written yet
  const plan = await planSounds(record, connection, options);
  if (plan) {
    const { placer, planned, check, pads } = plan;
    result.check = check;
    if (!noSoundsToAskAbout(check)) {
      projectLog(
        'info',
        `Before writing: ${check.lacking.length} sound(s) the library lacks, ${check.changed.length} slot(s) holding another sound`,
      );
      if (options.confirmSounds && !(await options.confirmSounds(check)))
        throw new KindedError('cancelled', PUSH_DECLINED_TEXT);
    }
    const before = placer.occupiedBefore;
    written = placer;
    if (samples.length > 0) {
      projectLog('info', `Uploading ${samples.length} samples before project tar`);
      try {
        await placer.placeAll(planned, (i) =>
          onProgress(30 + Math.round(((i + 1) / samples.length) * 40)),
        );
      } catch (error) {
        throw new KindedError(
          errorKind(error),
          pushStoppedText(error, { slot, stage: 'sounds', sounds: placer.writtenSlots }),
        );
      }
      await placer.verify(before);
    }
    Object.assign(result, {
      uploaded: placer.uploaded,
      skipped: placer.skipped,
      reused: placer.reused,
      mended: placer.mended,
      moves: placer.moves,
    });
    result.warnings = [
      ...placer.warnings.map((w) => ({ ...w, pads: pads.get(w.soundId) ?? [] })),
      ...check.lacking.map((l): PushWarning => ({
        kind: 'lacking',
        soundId: l.slot,
        pads: l.pads,
        message: lackingSentence(l, 'done'),
      })),
    ];
  }
  const base = samples.length > 0 ? 70 : 30;
  onProgress(base);
  if (result.moves.size > 0) tar = await rewritePadReferences(tar, result.moves);
  const folder = (await connection.listFiles(projects.nodeId)).find(
    (e) => e.isDirectory && e.name === slot,
  );
  onProgress(base + 5);
  projectLog('info', `Uploading project tar: ${tar.length} bytes to slot P${slot}`);
  try {
    await connection.writeProject(tar, slot, projects.nodeId, folder?.nodeId ?? 0, (sent, total) =>
      onProgress(base + 5 + Math.round((sent / Math.max(1, total)) * (94 - base))),
    );
  } catch (error) {
    // what the push already wrote stays on the device: the text says so
    throw new KindedError(
      errorKind(error),
      pushStoppedText(error, { slot, stage: 'project', sounds: written?.writtenSlots ?? [] }),
    );
  }
  onProgress(100);
  projectLog(
    'info',
    `Push project success: slot=P${slot}, ${result.uploaded} samples + ${tar.length} bytes tar uploaded`,
  );
  return result;
}

/**
 * The yellow notice for a push whose pads do not all play the project's own sounds (possibly
 * silent, or playing what the device held), or null for a clean push.
 */
export function pushWarningNotice(result: Pick<PushResult, 'warnings' | 'mended'>): {
  title: string;
  message: string;
} | null {
  const mended = result.mended ?? [];
  if (result.warnings.length === 0) {
    if (mended.length === 0) return null;
    return { title: 'Project Pushed', message: `Mended for the device: ${mended.join('; ')}.` };
  }
  const silent = result.warnings.filter((w) => w.kind !== 'lacking' && w.kind !== 'moved');
  const lacking = result.warnings.filter((w) => w.kind === 'lacking');
  const moved = result.warnings.filter((w) => w.kind === 'moved');
  const parts: string[] = [];
  for (const w of moved) {
    const pads =
      w.pads.length > 0
        ? `; ${w.pads.length === 1 ? 'pad' : 'pads'} ${w.pads.join(', ')} ${w.pads.length === 1 ? 'plays' : 'play'} it there`
        : '';
    parts.push(`${w.message.charAt(0).toUpperCase()}${w.message.slice(1)}${pads}.`);
  }
  if (silent.length > 0) {
    const pads = [...new Set(silent.flatMap((w) => w.pads))];
    const what = silent.map((w) => w.message).join('; ');
    const padText =
      pads.length > 0
        ? `Pad${pads.length === 1 ? '' : 's'} ${pads.join(', ')} may be silent: `
        : '';
    parts.push(`${padText}${what}.`);
  }
  parts.push(...lacking.map((w) => w.message));
  if (mended.length > 0) parts.push(`Mended for the device: ${mended.join('; ')}.`);
  return {
    title: 'Project Pushed With Warnings',
    message: `${parts.join(' ')} Check the sounds on the device and push again if needed.`,
  };
}
