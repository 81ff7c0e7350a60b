// Whole-archive decoding into a ProjectModel and encoding back, in the source's member
// order when there is one (so an unedited project is rewritten byte for byte).
import { decodeFxSettings, encodeFxSettings } from './fxSettingsCodec';
import { buildGroupSummaries } from './groupSummaries';
import { decodeLiveState, encodeLiveState } from './liveStateCodec';
import { decodePad, encodePad } from './padCodec';
import { decodePattern, encodePattern } from './patternCodec';
import {
  DEFAULT_PROJECT_BPM,
  emptyGroups,
  GROUP_LETTERS,
  isGroupLetter,
  padMemberName,
  parsePadMemberName,
  PADS_PER_GROUP,
  type ProjectModel,
} from './projectModel';
import { decodeScenes, encodeScenes } from './scenesCodec';
import { decodeSettings, encodeSettings } from './settingsCodec';
import {
  extractTar,
  TarReadError,
  TYPE_DIRECTORY,
  TYPE_FILE,
  writeTar,
  type TarEntry,
} from './tarContainer';

const PATTERNS_DIR = 'patterns';

function patternName(entryName: string): string | null {
  const parts = entryName.split('/');
  if (parts[0] !== PATTERNS_DIR || parts.length < 2 || parts[1] === '') return null;
  return parts[1];
}

/** Group and pad number of a "pads/<g>/<x>" member the decoder accepts, or null. */
function decodablePad(name: string): { group: 'a' | 'b' | 'c' | 'd'; padNumber: number } | null {
  if (!name.startsWith('pads/')) return null;
  const parts = name.split('/');
  if (parts.length !== 3) return null;
  const padNumber = parseInt(parts[2].slice(1), 10);
  if (!isGroupLetter(parts[1]) || !(padNumber >= 1 && padNumber <= PADS_PER_GROUP)) return null;
  return { group: parts[1], padNumber };
}

/** An archive that holds no project member at all: whatever it is, it is no device project. */
export class NotAProjectError extends Error {
  constructor() {
    super('This file holds no EP project.');
    this.name = 'NotAProjectError';
  }
}

const RECORD_MEMBERS = new Set(['settings', 'scenes', 'fx_settings', 'live']);

/** Whether a tar member is one a device project has: a pad, a pattern or a record. */
function isProjectMember(entry: TarEntry): boolean {
  return (
    entry.typeflag !== TYPE_DIRECTORY &&
    (decodablePad(entry.name) !== null ||
      patternName(entry.name) !== null ||
      RECORD_MEMBERS.has(entry.name))
  );
}

/**
 * The check every reader of outside project archives makes before using one: the tar reads
 * whole (a damaged header is a `TarReadError`) and holds at least one project member (else
 * `NotAProjectError`). Member contents are not judged here: the device is the judge of its own
 * records.
 */
export function checkProjectArchive(archive: Uint8Array): TarEntry[] {
  const entries = extractTar(archive);
  if (!entries.some(isProjectMember)) throw new NotAProjectError();
  return entries;
}

/** Decodes an archive that must be a device project: `checkProjectArchive`, then decoding. */
export async function decodeDeviceProject(
  archive: Uint8Array,
  name: string,
): Promise<ProjectModel> {
  return decodeEntries(
    naming(name, () => checkProjectArchive(archive)),
    name,
  );
}

export async function decodeProject(archive: Uint8Array, name: string): Promise<ProjectModel> {
  return decodeEntries(
    naming(name, () => extractTar(archive)),
    name,
  );
}

/** The archive's entries as `read` gives them; a refusal of the tar names the project. */
function naming(project: string, read: () => TarEntry[]): TarEntry[] {
  try {
    return read();
  } catch (error) {
    throw error instanceof TarReadError ? error.of(project) : error;
  }
}

function decodeEntries(entries: TarEntry[], name: string): ProjectModel {
  const model: ProjectModel = {
    name,
    groups: emptyGroups(),
    settings: { bpm: DEFAULT_PROJECT_BPM, params: [], trailer: 0, trailingBytes: [0, 0] },
    scenes: [],
    patterns: new Map(),
    sourceEntries: [],
    groupSummaries: [],
  };
  const unknown = new Map<string, Uint8Array>();
  for (const entry of entries) {
    model.sourceEntries.push({
      name: entry.name,
      typeflag: entry.typeflag,
      header: entry.header as Uint8Array,
    });
    if (entry.typeflag === TYPE_DIRECTORY) continue;
    const pad = decodablePad(entry.name);
    const pattern = patternName(entry.name);
    if (pad) {
      model.groups[pad.group].push(decodePad(entry.buffer, pad.padNumber));
    } else if (entry.name === 'settings') {
      model.settings = decodeSettings(entry.buffer);
    } else if (entry.name === 'scenes') {
      model.scenes = decodeScenes(entry.buffer);
      model.scenesRawBytes = entry.buffer.slice();
    } else if (entry.name === 'fx_settings') {
      model.fxSettings = decodeFxSettings(entry.buffer);
    } else if (entry.name === 'live') {
      model.liveState = decodeLiveState(entry.buffer);
    } else if (pattern !== null) {
      model.patterns.set(pattern, decodePattern(entry.buffer));
    } else {
      unknown.set(entry.name, entry.buffer.slice());
    }
  }
  for (const group of GROUP_LETTERS) {
    model.groups[group].sort((x, y) => (x.padNumber || 0) - (y.padNumber || 0));
  }
  model.groupSummaries = buildGroupSummaries(model.groups);
  if (unknown.size > 0) model.unknownEntries = unknown;
  return model;
}

function findPad(model: ProjectModel, group: (typeof GROUP_LETTERS)[number], padNumber: number) {
  return model.groups[group].find((pad) => pad.padNumber === padNumber);
}

function file(name: string, buffer: Uint8Array): TarEntry {
  return { name, buffer, typeflag: TYPE_FILE };
}

function directory(name: string): TarEntry {
  return { name, buffer: new Uint8Array(0), typeflag: TYPE_DIRECTORY };
}

/** The new bytes of one source entry, or null when the model no longer has that member. */
function sourceMemberBytes(
  model: ProjectModel,
  name: string,
  written: { pads: Set<string>; patterns: Set<string> },
): Uint8Array | null {
  const pad = parsePadMemberName(name);
  if (pad) {
    const record = findPad(model, pad.group, pad.padNumber);
    if (!record) return null;
    written.pads.add(name);
    return encodePad(record);
  }
  if (name === 'settings') return encodeSettings(model.settings);
  if (name === 'scenes') {
    return model.scenes.length > 0 ? encodeScenes(model.scenes, model.scenesRawBytes) : null;
  }
  if (name === 'fx_settings') return model.fxSettings ? encodeFxSettings(model.fxSettings) : null;
  if (name === 'live') return model.liveState ? encodeLiveState(model.liveState) : null;
  const pattern = patternName(name);
  if (pattern !== null) {
    const record = model.patterns.get(pattern);
    if (!record) return null;
    written.patterns.add(pattern);
    return encodePattern(record);
  }
  return model.unknownEntries?.get(name) ?? null;
}

function sourceOrderEntries(model: ProjectModel): TarEntry[] {
  const entries: TarEntry[] = [];
  const written = { pads: new Set<string>(), patterns: new Set<string>() };
  const writtenNames = new Set<string>();
  for (const source of model.sourceEntries) {
    let buffer: Uint8Array | null;
    if (source.typeflag === TYPE_DIRECTORY) buffer = new Uint8Array(0);
    else buffer = sourceMemberBytes(model, source.name, written);
    if (buffer === null) continue;
    const isDirectory = source.typeflag === TYPE_DIRECTORY;
    entries.push({
      name: source.name,
      buffer,
      typeflag: source.typeflag,
      header: source.header,
      mode: isDirectory ? 0o755 : 0o644,
    });
    writtenNames.add(source.name);
  }
  for (const group of GROUP_LETTERS) {
    for (const pad of model.groups[group]) {
      const name = padMemberName(group, pad.padNumber);
      if (!written.pads.has(name)) entries.push(file(name, encodePad(pad)));
    }
  }
  let addedPatternsDir = writtenNames.has(PATTERNS_DIR);
  for (const [name, pattern] of model.patterns) {
    if (written.patterns.has(name)) continue;
    if (!addedPatternsDir) {
      entries.push(directory(PATTERNS_DIR));
      addedPatternsDir = true;
    }
    entries.push(file(`${PATTERNS_DIR}/${name}`, encodePattern(pattern)));
  }
  if (model.fxSettings && !writtenNames.has('fx_settings')) {
    entries.push(file('fx_settings', encodeFxSettings(model.fxSettings)));
  }
  if (model.liveState && !writtenNames.has('live')) {
    entries.push(file('live', encodeLiveState(model.liveState)));
  }
  return entries;
}

function freshEntries(model: ProjectModel): TarEntry[] {
  const entries: TarEntry[] = [];
  if (model.liveState) entries.push(file('live', encodeLiveState(model.liveState)));
  entries.push(directory('pads'));
  for (const group of GROUP_LETTERS) {
    entries.push(directory(`pads/${group}`));
    for (let padNumber = 1; padNumber <= PADS_PER_GROUP; padNumber++) {
      const pad = findPad(model, group, padNumber);
      if (pad) entries.push(file(padMemberName(group, padNumber), encodePad(pad)));
    }
  }
  entries.push(directory(PATTERNS_DIR));
  for (const [name, pattern] of model.patterns) {
    entries.push(file(`${PATTERNS_DIR}/${name}`, encodePattern(pattern)));
  }
  if (model.scenes.length > 0) {
    entries.push(file('scenes', encodeScenes(model.scenes, model.scenesRawBytes)));
  }
  entries.push(file('settings', encodeSettings(model.settings)));
  if (model.fxSettings) entries.push(file('fx_settings', encodeFxSettings(model.fxSettings)));
  return entries;
}

export async function encodeProject(model: ProjectModel): Promise<Uint8Array> {
  const entries = model.sourceEntries.length > 0 ? sourceOrderEntries(model) : freshEntries(model);
  return writeTar(entries);
}
