// Turns a decoded project of one device model into one the target model loads, reporting
// every change. Works on a deep copy; the source project is never touched.
import { getModelSpec, type DeviceModelId, type DeviceModelSpec } from '../../device';
import {
  buildGroupSummaries,
  decodeFxSettings,
  GROUP_LETTERS,
  resizePad,
  type FxSettings,
  type ProjectModel,
  resizedCopy,
} from '../../project-codec';
import { issueTexts, type ConversionIssue, type ConversionReport } from './conversionReport';

const BPM_SYNCED_LOOP = 3;
const ONE_SHOT = 0;
const PLAY_MODE_BYTE = 23;
const SETTINGS_TRAILING_OFFSET = 220;
const EFFECT_SLOT_7 = 7;
const EFFECT_OFF = 0;
/** Knob default for effect parameters a smaller record never stored (index 34 starts at 0). */
const FX_PARAM_FILL = 0.5;
const FX_PARAM_34_FILL = 0;
const FX_TRAILING_DEFAULT = [0, 0, 0, 0x80, 0, 0, 0, 0x80];

export interface ConversionResult {
  project: ProjectModel;
  report: ConversionReport;
}

function convertPads(
  project: ProjectModel,
  target: DeviceModelSpec,
  report: ConversionReport,
): void {
  let resized = 0;
  for (const group of GROUP_LETTERS) {
    const kept = [];
    for (let pad of project.groups[group]) {
      if (pad.soundId >= 1000 && !target.supportsSynth) {
        report.droppedPads.push({
          group,
          padNumber: pad.padNumber,
          soundId: pad.soundId,
          ...(pad.soundName ? { soundName: pad.soundName } : {}),
          reason: 'synth',
        });
        report.issues.push({
          severity: 'warning',
          code: 'synth-pad-dropped',
          message: issueTexts.synthPadDropped(group, pad.padNumber),
          group,
          padNumber: pad.padNumber,
        });
        continue;
      }
      if (pad.rawBytes?.length !== target.padWriteSize) {
        pad = resizePad(pad, target.padWriteSize);
        resized++;
      }
      if (pad.playMode === BPM_SYNCED_LOOP && !target.supportsBpmSyncedLoopPlayMode) {
        pad.playMode = ONE_SHOT;
        if (pad.rawBytes) pad.rawBytes[PLAY_MODE_BYTE] = ONE_SHOT;
        report.issues.push({
          severity: 'warning',
          code: 'play-mode-normalised',
          message: issueTexts.playModeNormalised(group, pad.padNumber),
          group,
          padNumber: pad.padNumber,
        });
      }
      if (pad.soundId > 0) report.padsCarried++;
      kept.push(pad);
    }
    project.groups[group] = kept;
  }
  if (resized > 0) {
    report.issues.push({
      severity: 'info',
      code: 'pads-resized',
      message: issueTexts.padsResized(resized, target.displayName, target.padWriteSize),
    });
  }
}

function convertPatterns(
  project: ProjectModel,
  target: DeviceModelSpec,
  report: ConversionReport,
): void {
  const headerSize = target.patternHeaderSize as 4 | 6;
  const marker = headerSize === 6 ? 1 : 0;
  let changed = 0;
  for (const pattern of project.patterns.values()) {
    if ((pattern.headerSize ?? 4) === headerSize && (pattern.version & 0xff) === marker) continue;
    pattern.headerSize = headerSize;
    pattern.version = (pattern.version & 0xff00) | marker;
    changed++;
  }
  if (changed > 0) {
    report.issues.push({
      severity: 'info',
      code: 'pattern-headers-converted',
      message: issueTexts.patternHeaders(changed, headerSize),
    });
  }
}

function convertSettings(
  project: ProjectModel,
  target: DeviceModelSpec,
  report: ConversionReport,
): void {
  const stored = project.settings.rawBytes;
  const hadMember = project.sourceEntries.some((entry) => entry.name === 'settings');
  if (!stored || !hadMember) return;
  const size = target.settingsWriteLength;
  const oldSize = stored.length;
  if (oldSize === size) return;
  const cut = stored.subarray(size).some((byte) => byte !== 0);
  const resized = resizedCopy(stored, size);
  project.settings.rawBytes = resized;
  project.settings.trailingBytes = [
    resized[SETTINGS_TRAILING_OFFSET] ?? 0,
    resized[SETTINGS_TRAILING_OFFSET + 1] ?? 0,
  ];
  report.issues.push(
    cut
      ? {
          severity: 'warning',
          code: 'settings-resized',
          message: issueTexts.settingsCut(size, oldSize - size),
        }
      : {
          severity: 'info',
          code: 'settings-resized',
          message: issueTexts.settingsResized(size, oldSize),
        },
  );
}

function rebuiltFxRecord(fx: FxSettings, target: DeviceModelSpec): Uint8Array {
  const params = Array.from({ length: target.fxParamCount }, (_, i) =>
    i < fx.params.length ? fx.params[i] : i === 34 ? FX_PARAM_34_FILL : FX_PARAM_FILL,
  );
  const trailing =
    target.fxSettingsLength === 160
      ? fx.trailingBytes.length === 8
        ? fx.trailingBytes
        : FX_TRAILING_DEFAULT
      : [];
  const out = new Uint8Array(target.fxSettingsLength);
  const view = new DataView(out.buffer);
  view.setUint32(0, fx.header >>> 0, true);
  view.setUint32(4, fx.effectType >>> 0, true);
  params.forEach((value, i) => view.setFloat32(8 + 4 * i, value, true));
  out.set(trailing.slice(0, out.length - (8 + 4 * params.length)), 8 + 4 * params.length);
  return out;
}

function convertFx(
  project: ProjectModel,
  source: DeviceModelSpec,
  target: DeviceModelSpec,
  report: ConversionReport,
): void {
  const fx = project.fxSettings;
  if (!fx) return;
  if (fx.effectType === EFFECT_SLOT_7) {
    if (target.effectType7 === null) {
      fx.effectType = EFFECT_OFF;
      report.issues.push({
        severity: 'warning',
        code: 'fx-slot7-disabled',
        message: issueTexts.fxDisabled(source.effectType7, target.displayName),
      });
    } else if (source.effectType7 !== null && source.effectType7 !== target.effectType7) {
      report.issues.push({
        severity: 'warning',
        code: 'fx-slot7-remapped',
        message: issueTexts.fxRemapped(source.effectType7, target.effectType7, target.displayName),
      });
    }
  }
  const oldSize = fx.rawBytes?.length ?? null;
  if (oldSize === target.fxSettingsLength) return;
  project.fxSettings = decodeFxSettings(rebuiltFxRecord(fx, target));
  report.issues.push({
    severity: 'info',
    code: 'fx-resized',
    message: issueTexts.fxResized(target.fxSettingsLength, oldSize),
  });
}

export function convertProjectForModel(
  source: ProjectModel,
  sourceModel: DeviceModelId,
  targetModel: DeviceModelId,
): ConversionResult {
  if (sourceModel === targetModel) {
    throw new Error(`Source and target device are both ${sourceModel}; nothing to convert`);
  }
  const project = structuredClone(source);
  const sourceSpec = getModelSpec(sourceModel);
  const targetSpec = getModelSpec(targetModel);
  const report: ConversionReport = {
    sourceModel,
    targetModel,
    padsCarried: 0,
    droppedPads: [],
    patternsCarried: 0,
    issues: [] as ConversionIssue[],
    referencedSoundIds: [],
  };
  convertPads(project, targetSpec, report);
  convertPatterns(project, targetSpec, report);
  convertSettings(project, targetSpec, report);
  convertFx(project, sourceSpec, targetSpec, report);
  project.groupSummaries = buildGroupSummaries(project.groups);
  const ids = new Set<number>();
  for (const group of GROUP_LETTERS) {
    for (const pad of project.groups[group]) if (pad.soundId > 0) ids.add(pad.soundId);
  }
  report.referencedSoundIds = [...ids].sort((a, b) => a - b);
  report.patternsCarried = project.patterns.size;
  return { project, report };
}
