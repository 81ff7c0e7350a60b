// Pads' notes as MIDI files in one stored ZIP: the whole song for every pad, or chosen pads
// over chosen scenes exactly as the timeline shows them.
import { shareFile, zipBytes } from '../../../core';
import {
  GROUP_LETTERS,
  normalizeProjectBpm,
  type GroupLetter,
  type ProjectModel,
} from '../../../project-codec';
import { padKeyLabel } from '../../model/padLabels';
import { barsPerSceneFromPatterns } from '../../model/sceneLengths';
import { type PadLane, buildGroupNoteEvents, buildPadLanes } from '../../model/timelineEvents';
import { saveCancelled } from '../stems/stemsZip';
import { buildPadMidiFile } from './padMidiFile';

export const NO_PAD_EVENTS = 'No pad events to export';
const ZIP_FILTER = [{ name: 'ZIP Archives', extensions: ['zip'] }];

/** Letters, digits, "_", "-" and spaces stay; anything else becomes "_". */
export const sanitizeMidiName = (name: string) =>
  name.replace(/[^a-zA-Z0-9_\- ]/g, '_') || 'Unknown';

/** What a file system refuses in a name (and path separators) becomes "_". */
export const safeFileName = (name: string) =>
  // eslint-disable-next-line no-control-regex -- control characters are what is being replaced
  name.replace(/[/\\:*?"<>|\u0000-\u001f]/g, '_');

export function midiZipName(projectName: string): string {
  return safeFileName(`${projectName || 'Untitled Project'}_MIDI.zip`);
}

export interface PadMidiFile {
  fileName: string;
  bytes: Uint8Array;
}

function padFile(
  group: GroupLetter,
  lane: PadLane,
  events: PadLane['events'],
  tempo: number,
  padLabel: string,
): PadMidiFile {
  const sound = sanitizeMidiName(lane.soundName);
  const G = group.toUpperCase();
  return {
    fileName: `${G}_${padLabel}_${sound}.mid`,
    bytes: buildPadMidiFile(events, tempo, `${G} ${padLabel} - ${sound}`),
  };
}

/** Every pad with notes in any group over the whole song, labelled Pad1 … Pad12. */
export function projectMidiFiles(project: ProjectModel): PadMidiFile[] {
  const tempo = normalizeProjectBpm(project.settings.bpm);
  const bars = barsPerSceneFromPatterns(project.scenes, project.patterns);
  const files: PadMidiFile[] = [];
  for (const group of GROUP_LETTERS) {
    const events = buildGroupNoteEvents(project, group, bars);
    for (const lane of buildPadLanes(events, project.groups[group])) {
      if (lane.events.length === 0) continue;
      files.push(padFile(group, lane, lane.events, tempo, `Pad${lane.padAddress + 1}`));
    }
  }
  return files;
}

/** The selected pads ("a:3" keys, in order) over scenes [first, last] (0-based), ticks kept. */
export function selectedPadMidiFiles(
  project: ProjectModel,
  padLanes: Partial<Record<GroupLetter, PadLane[]>>,
  selection: readonly string[],
  sceneRange: readonly [number, number],
): PadMidiFile[] {
  const tempo = normalizeProjectBpm(project.settings.bpm);
  const files: PadMidiFile[] = [];
  for (const key of selection) {
    const [group, index] = key.split(':') as [GroupLetter, string];
    const lane = padLanes[group]?.find((l) => l.padAddress === Number(index));
    if (!lane) continue;
    const events = lane.events.filter(
      (e) => e.sceneIndex >= sceneRange[0] && e.sceneIndex <= sceneRange[1],
    );
    if (events.length === 0) continue;
    files.push(padFile(group, lane, events, tempo, `Pad${padKeyLabel(lane.padAddress + 1)}`));
  }
  return files;
}

export function midiZip(files: readonly PadMidiFile[]): Uint8Array {
  if (files.length === 0) throw new Error(NO_PAD_EVENTS);
  return zipBytes(files.map((file) => ({ name: file.fileName, data: file.bytes })));
}

/** "Full Project": every pad's file in one ZIP, saved through the platform's save dialog. */
export async function exportProjectMidiZip(project: ProjectModel, projectName: string) {
  const zip = midiZip(projectMidiFiles(project));
  const result = await shareFile(zip, midiZipName(projectName), ZIP_FILTER);
  if (result === 'cancelled') throw saveCancelled();
}

/** "Select Pads": the user picks the path in the desktop's save dialog (a download elsewhere). */
export async function saveSelectedPadsMidi(zip: Uint8Array, projectName: string) {
  const result = await shareFile(zip, midiZipName(projectName), ZIP_FILTER);
  if (result === 'cancelled') throw saveCancelled();
}
