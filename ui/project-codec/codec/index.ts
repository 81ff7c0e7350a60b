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
