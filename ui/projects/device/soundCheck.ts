// What a push finds, before it writes, about the sound slots a library project's pads play: the
// sounds the library has no copy of (their pads play whatever the device holds there, or are
// silent), and the slots that hold another sound than the library's copy (that sound stays, the
// library's goes to a free slot). The words of the question asked then, and of what the push
// says afterwards, are made here.
import { errorKind, errorText } from '../../core';
import { isSlotWriteError } from '../../device';
import { describeMissingMembers } from '../../project-codec';
import type { PlannedSample, SlotSound } from './samplePlacer';

/** A sound the pads play that the library project lacks, and what the device holds there. */
export interface LackingSound {
  slot: number;
  pads: string[];
  /** What the device holds in the slot now, or null when it is empty. */
  holds: SlotSound | null;
}

/** A slot holding another sound than the library's copy: that sound stays. */
export interface ChangedSlot {
  slot: number;
  pads: string[];
  /** The library's sound for the slot. */
  libraryName: string;
  /** What the device holds there now: the record the push saw. */
  holds: SlotSound;
}

export interface ProjectSoundCheck {
  lacking: LackingSound[];
  changed: ChangedSlot[];
}

export const noSoundsToAskAbout = (check: ProjectSoundCheck) =>
  check.lacking.length === 0 && check.changed.length === 0;

/** The survey's findings with the pads that play each sound. */
export function soundCheckOf(
  planned: readonly PlannedSample[],
  lacking: ReadonlyArray<{ slot: number; holds: SlotSound | null }>,
  pads: ReadonlyMap<number, string[]>,
): ProjectSoundCheck {
  const padsOf = (slot: number) => pads.get(slot) ?? [];
  const changed: ChangedSlot[] = [];
  for (const p of planned) {
    if (p.placement.kind !== 'elsewhere') continue;
    const slot = p.sample.soundId;
    changed.push({ slot, pads: padsOf(slot), libraryName: p.name, holds: p.placement.holds });
  }
  return { lacking: lacking.map((l) => ({ ...l, pads: padsOf(l.slot) })), changed };
}

const listed = (items: readonly string[]) =>
  items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items.at(-1)}`;

const padsText = (pads: readonly string[]) =>
  pads.length === 0 ? 'no pad' : `${pads.length === 1 ? 'pad' : 'pads'} ${listed(pads)}`;

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

const soundName = (sound: SlotSound) => (sound.name ? `"${sound.name}"` : `a sound without a name`);

/** "the sound for slot 150": how every reader of a project or backup names a missing sound. */
const theSoundFor = (slot: number) =>
  describeMissingMembers({ missingSounds: [slot], missingProjects: [] });

/** One sentence for a sound the library lacks, in the future ("will play") or as done. */
export function lackingSentence(sound: LackingSound, tense: 'will' | 'done'): string {
  const pads = capital(padsText(sound.pads));
  const plays = tense === 'will' ? 'will play' : sound.pads.length === 1 ? 'plays' : 'play';
  const silent =
    tense === 'will' ? 'will be silent' : sound.pads.length === 1 ? 'is silent' : 'are silent';
  const what = sound.holds
    ? `${pads} ${plays} ${soundName(sound.holds)}, which the device holds there.`
    : `${pads} ${silent}: the device holds nothing there.`;
  return `This library project lacks ${theSoundFor(sound.slot)}. ${what}`;
}

/** One sentence for a slot that holds another sound than the library's copy. */
export function changedSentence(slot: ChangedSlot): string {
  return `Slot ${slot.slot} holds ${soundName(slot.holds)}, not the project's "${slot.libraryName}": ${soundName(slot.holds)} stays, and the project's sound goes to a free slot, with ${padsText(slot.pads)} following it.`;
}

export interface SoundQuestion {
  title: string;
  lines: string[];
  confirm: string;
  cancel: string;
}

/**
 * The question asked before anything is written, or null when there is nothing to ask: for one
 * pushed project, or for the projects of a set (each line then names its project).
 */
export function soundCheckQuestion(
  checks: ReadonlyArray<{ project: string | null; check: ProjectSoundCheck }>,
  action: 'push' | 'load',
): SoundQuestion | null {
  const asked = checks.filter((c) => !noSoundsToAskAbout(c.check));
  if (asked.length === 0) return null;
  // a finding several projects of a set share is said once, naming them all
  const projectsOf = new Map<string, string[]>();
  for (const { project, check } of asked) {
    const found = [
      ...check.lacking.map((l) => lackingSentence(l, 'will')),
      ...check.changed.map(changedSentence),
    ];
    for (const line of found) {
      const projects = projectsOf.get(line) ?? [];
      if (project) projects.push(project);
      projectsOf.set(line, projects);
    }
  }
  const lines = [...projectsOf].map(([line, projects]) =>
    projects.length > 0 ? `${listed(projects)}: ${line}` : line,
  );
  const verb = action === 'push' ? 'Push' : 'Load';
  const lacking = asked.some((c) => c.check.lacking.length > 0);
  return {
    title: `Check the Sounds Before ${action === 'push' ? 'Pushing' : 'Loading'}`,
    lines,
    confirm: lacking ? `${verb} Anyway` : verb,
    cancel: `Don't ${verb}`,
  };
}

/** The text of a push the user declined at that question. */
export const PUSH_DECLINED_TEXT = 'Push cancelled: nothing was written to the device.';

/** The text of a set load the user declined at that question. */
export const LOAD_DECLINED_TEXT = 'Set load cancelled: nothing was written to the device.';

/**
 * What a push that stopped part-way says: why, whether the project slot holds the pushed project
 * (not known when the device stopped answering while its archive was written), and the sounds
 * it wrote before, which stay on the device.
 */
export function pushStoppedText(
  error: unknown,
  at: { slot: string; stage: 'sounds' | 'project'; sounds: readonly number[] },
): string {
  const reason = errorText(error, 'the device refused the write').replace(/\.$/, '');
  const gone = errorKind(error) === 'device-gone';
  const project = `P${at.slot}`;
  const n = at.sounds.length;
  const stay =
    n > 0
      ? `The ${n === 1 ? 'sound' : `${n} sounds`} it wrote before ${n === 1 ? 'stays' : 'stay'} on the device (${n === 1 ? 'slot' : 'slots'} ${at.sounds.join(', ')}).`
      : 'It wrote no sound before.';
  const unknownSound =
    isSlotWriteError(error) && error.outcome === 'unknown'
      ? ` Whether slot ${error.slot} holds its sound is not known.`
      : '';
  if (at.stage === 'sounds')
    return `The push stopped while it wrote the project's sounds: ${reason}.${unknownSound} ${stay} ${project} was not written and keeps what it held. ${gone ? 'Once the device is back, push' : 'Push'} again: the sounds already there are used.`;
  if (gone)
    return `Whether ${project} holds the pushed project is not known: the device stopped answering while its archive was written (${reason}). ${stay} Once the device is back, look at ${project} and push again.`;
  return `${project} was not written: ${reason}. ${stay} ${project} keeps what it held. Fix the cause and push again: the sounds already there are used.`;
}
