// The project archive codec as one module object, so callers may load it lazily.
import { decodeFxSettings, encodeFxSettings } from './fxSettingsCodec';
import { enrichProjectSoundNames } from './groupSummaries';
import { decodeLiveState, encodeLiveState } from './liveStateCodec';
import { decodePad, encodePad } from './padCodec';
import { decodePattern, encodePattern } from './patternCodec';
import { decodeProject, encodeProject } from './projectCodec';
import { decodeScenes, encodeScenes } from './scenesCodec';
import { decodeSettings, encodeSettings } from './settingsCodec';
import { extractTar } from './tarContainer';

export const ProjectTarCodec = {
  extractTar,
  decodeProject,
  encodeProject,
  decodePad,
  encodePad,
  decodeSettings,
  encodeSettings,
  decodeScenes,
  encodeScenes,
  decodePattern,
  encodePattern,
  decodeFxSettings,
  encodeFxSettings,
  decodeLiveState,
  encodeLiveState,
  enrichProjectSoundNames,
};

export {
  emptyGroups,
  isGroupLetter,
  padMemberName,
  parsePadMemberName,
  normalizeProjectBpm,
  GROUP_LETTERS,
  type GroupLetter,
  PADS_PER_GROUP,
  DEFAULT_PROJECT_BPM,
  TICKS_PER_BEAT,
  TICKS_PER_BAR,
  OFFSET_NOT_APPLICABLE,
  type PadType,
  type ProjectPad,
  type ProjectSettings,
  type ProjectScene,
  type NoteEvent,
  type AutomationEvent,
  type PatternEvent,
  type ProjectPattern,
  type FxSettings,
  type LiveState,
  type GroupSummary,
  type SourceEntry,
  type ProjectModel,
} from './projectModel';
export { buildGroupSummaries, enrichProjectSoundNames } from './groupSummaries';
export {
  extractTar,
  MAX_TAR_ENTRIES,
  TarReadError,
  walkTar,
  writeTar,
  type TarEntry,
  type TarMember,
} from './tarContainer';
export {
  checkProjectArchive,
  decodeDeviceProject,
  decodeProject,
  encodeProject,
  holdsProjectMembers,
  NotAProjectError,
} from './projectCodec';
export { decodePad, encodePad, resizePad, padTypeOf } from './padCodec';
export { decodeSettings, encodeSettings } from './settingsCodec';
export { decodeScenes, encodeScenes } from './scenesCodec';
export { decodePattern, encodePattern } from './patternCodec';
export { decodeFxSettings, encodeFxSettings } from './fxSettingsCodec';
export { decodeLiveState, encodeLiveState } from './liveStateCodec';
