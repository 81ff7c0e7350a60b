// Pattern automation gathered into one curve per parameter and group, its values read
// at any tick, shown as text and turned into sound quantities.
import { type AutomationEvent, type GroupLetter, type ProjectModel } from '../../project-codec';
import { scenePattern } from './projectAccess';
import { type BarsPerScene, sceneStartTick } from './timelineMaths';

export enum AutomationParam {
  Level = 0,
  Pitch = 1,
  Time = 2,
  Lpf = 3,
  Hpf = 4,
  FxSend = 5,
  Attack = 6,
  Release = 7,
  Pan = 8,
  Tune = 9,
  Velocity = 10,
  Mod = 11,
}

export const AUTOMATION_PARAMS: readonly AutomationParam[] = Array.from(
  { length: 12 },
  (_, i) => i,
);

const LOOKS: Readonly<Record<number, { label: string; color: string }>> = {
  [AutomationParam.Level]: { label: 'Level', color: '#FFB946' },
  [AutomationParam.Pitch]: { label: 'Pitch', color: '#FF6B6B' },
  [AutomationParam.Time]: { label: 'Time', color: '#CC5DE8' },
  [AutomationParam.Lpf]: { label: 'LPF', color: '#22B8CF' },
  [AutomationParam.Hpf]: { label: 'HPF', color: '#20C997' },
  [AutomationParam.FxSend]: { label: 'FX Send', color: '#FF922B' },
  [AutomationParam.Attack]: { label: 'Attack', color: '#748FFC' },
  [AutomationParam.Release]: { label: 'Release', color: '#845EF7' },
  [AutomationParam.Pan]: { label: 'Pan', color: '#51CF66' },
  [AutomationParam.Tune]: { label: 'Tune', color: '#E64980' },
  [AutomationParam.Velocity]: { label: 'Velocity', color: '#FCC419' },
  [AutomationParam.Mod]: { label: 'Mod', color: '#3BC9DB' },
};

export function automationLabel(param: number): string {
  return LOOKS[param]?.label ?? `Param ${param}`;
}

export function automationColor(param: number): string {
  return LOOKS[param]?.color ?? '#868E96';
}

export interface AutomationPoint {
  tick: number;
  value: number;
  sceneIndex: number;
}

export interface AutomationCurve {
  ccType: number;
  points: AutomationPoint[];
  color: string;
  label: string;
}

export type AutomationCurvesByGroup = Partial<Record<GroupLetter, AutomationCurve[]>>;

/** Points come from each scene's first pattern pass; repetitions add none. */
export function buildAutomationCurves(
  project: ProjectModel,
  group: GroupLetter,
  barsPerScene: BarsPerScene,
): AutomationCurve[] {
  const curves = new Map<number, AutomationCurve>();
  project.scenes.forEach((scene, sceneIndex) => {
    const pattern = scenePattern(project, scene, group);
    if (!pattern) return;
    const start = sceneStartTick(sceneIndex, barsPerScene);
    for (const event of pattern.events) {
      if (event.type !== 'automation') continue;
      const { target, tick, value } = event as AutomationEvent;
      let curve = curves.get(target);
      if (!curve) {
        curve = {
          ccType: target,
          points: [],
          color: automationColor(target),
          label: automationLabel(target),
        };
        curves.set(target, curve);
      }
      curve.points.push({ tick: start + tick, value, sceneIndex });
    }
  });
  for (const curve of curves.values()) curve.points.sort((x, y) => x.tick - y.tick);
  return [...curves.values()];
}

/** The curve's value at a tick: held before the first and after the last point, linear between. */
export function automationValueAt(
  curve: AutomationCurve | undefined,
  tick: number,
): number | undefined {
  const points = curve?.points;
  if (!points || points.length === 0) return undefined;
  if (tick <= points[0].tick) return points[0].value;
  const last = points[points.length - 1];
  if (tick >= last.tick) return last.value;
  let low = 0;
  let high = points.length - 1;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if (points[middle].tick <= tick) low = middle;
    else high = middle;
  }
  const before = points[low];
  const after = points[high];
  const span = after.tick - before.tick;
  if (span <= 0) return after.value;
  return before.value + ((after.value - before.value) * (tick - before.tick)) / span;
}

const signed = (n: number, text = String(n)) => (n > 0 ? `+${text}` : text);

export function formatAutomationValue(param: number, value: number): string {
  const v = value / 127;
  switch (param) {
    case AutomationParam.Tune:
      return signed(tuneSemitones(value));
    case AutomationParam.Pitch: {
      const semis = Math.round((v * 10 - 5) * 10) / 10;
      return signed(semis, semis.toFixed(1));
    }
    case AutomationParam.Time:
      return (Math.round(timeFactor(value) * 100) / 100).toFixed(2);
    case AutomationParam.Attack:
    case AutomationParam.Release:
      return signed(envelopeOffset(value));
    case AutomationParam.Pan: {
      const pan = envelopeOffset(value);
      if (pan < 0) return `L${-pan}`;
      return pan > 0 ? `R${pan}` : 'MID';
    }
    default:
      return String(Math.round(v * 100));
  }
}

// The sound each value stands for; shared by playback, composites and exports.

export function pitchSemitones(value: number): number {
  return (value / 127) * 10 - 5;
}

export function tuneSemitones(value: number): number {
  return Math.round((value / 127) * 24 - 12);
}

export function timeFactor(value: number): number {
  return 0.1 + (value / 127) * 1.9;
}

const clamp127 = (value: number) => Math.min(127, Math.max(0, value));

export function lpfCutoffHz(value: number): number {
  return 200 * 100 ** (clamp127(value) / 127);
}

export function hpfCutoffHz(value: number): number {
  return 20 * 250 ** (clamp127(value) / 127);
}

export function panPosition(value: number): number {
  return (value / 127) * 2 - 1;
}

/** The centre value: the scaling below would round it to +1, but it means "no change". */
const NEUTRAL_VALUE = 64;

/** Attack, release or pan offset −99 … +99; 64 is neutral and reads as 0. */
export function envelopeOffset(value: number): number {
  if (Math.round(value) === NEUTRAL_VALUE) return 0;
  return Math.round((value / 127) * 198 - 99);
}

/** Length of an attack or release ramp in seconds (0 when the offset does not act). */
export function envelopeRampSeconds(value: number | undefined): number {
  if (value === undefined) return 0;
  const offset = envelopeOffset(value);
  return offset > 0 ? offset * 0.005 : 0;
}
