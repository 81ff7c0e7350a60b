// Approximations of the device's master send effects built from Web Audio nodes.
import { resolveModelSpec } from '../../device';
import type { FxSettings } from '../../project-codec';
import type { FxChain } from './types';

export enum MasterFxType {
  OFF = 0,
  DLY = 1,
  RVB = 2,
  DST = 3,
  CHO = 4,
  FLT = 5,
  CMP = 6,
  PHA = 7,
}

const KNOB_NAMES: Readonly<Record<number, [string, string, string]>> = {
  [MasterFxType.DLY]: ['DLY', 'LEN', 'FDB'],
  [MasterFxType.RVB]: ['RVB', 'LEN', 'COL'],
  [MasterFxType.DST]: ['DST', 'DRV', 'COL'],
  [MasterFxType.CHO]: ['CHO', 'MOD', 'FDB'],
  [MasterFxType.FLT]: ['FLT', 'CUT', 'RES'],
  [MasterFxType.CMP]: ['CMP', 'DRV', 'SPD'],
  [MasterFxType.PHA]: ['PHA', 'MOD', 'FDB'],
};

/** The Medieval model puts its short modulated delay where the others have a phaser. */
export function isDimModel(deviceName: string | undefined): boolean {
  return resolveModelSpec(deviceName)?.effectType7 === 'DIM';
}

export interface EffectDescription {
  type: number;
  label: string;
  xName: string;
  yName: string;
  x: number;
  y: number;
}

const knob = (value: number | undefined) =>
  typeof value === 'number' && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.5;

/** The project's effect with its label and knob values; type 0 ("OFF") without settings. */
export function describeEffect(
  settings: FxSettings | null | undefined,
  deviceName?: string,
): EffectDescription {
  const type = settings?.effectType ?? 0;
  const params = settings?.params ?? [];
  const names = KNOB_NAMES[type];
  if (!names) return { type, label: 'OFF', xName: '', yName: '', x: 0.5, y: 0.5 };
  const label = type === MasterFxType.PHA && isDimModel(deviceName) ? 'DIM' : names[0];
  return {
    type,
    label,
    xName: names[1],
    yName: names[2],
    x: knob(type > 0 && type < params.length ? params[type] : undefined),
    y: knob(type + 16 < params.length ? params[type + 16] : undefined),
  };
}

function collector(context: BaseAudioContext) {
  const nodes: AudioNode[] = [];
  const oscillators: OscillatorNode[] = [];
  const keep = <T extends AudioNode>(node: T): T => {
    nodes.push(node);
    return node;
  };
  const gain = (value: number) => {
    const node = keep(context.createGain());
    node.gain.value = value;
    return node;
  };
  const delay = (seconds: number, max: number) => {
    const node = keep(context.createDelay(max));
    node.delayTime.value = seconds;
    return node;
  };
  const filter = (type: BiquadFilterType, frequency: number, q: number) => {
    const node = keep(context.createBiquadFilter());
    node.type = type;
    node.frequency.value = frequency;
    node.Q.value = q;
    return node;
  };
  const lfo = (hz: number, depth: number, target: AudioParam) => {
    const oscillator = keep(context.createOscillator());
    oscillator.type = 'sine';
    oscillator.frequency.value = hz;
    const amount = gain(depth);
    oscillator.connect(amount).connect(target);
    oscillators.push(oscillator);
    return oscillator;
  };
  const chain = (input: AudioNode, output: AudioNode): FxChain => ({
    input,
    output,
    nodes,
    oscillators,
  });
  return { keep, gain, delay, filter, lfo, chain, oscillators };
}

type Build = (context: BaseAudioContext, x: number, y: number) => FxChain;

const delayChain: Build = (context, x, y) => {
  const c = collector(context);
  const input = c.gain(1);
  const line = c.delay(0.05 + 0.95 * x, 2);
  const feedback = c.gain(0.85 * y);
  input.connect(line);
  line.connect(feedback).connect(line);
  return c.chain(input, line);
};

const reverbChain: Build = (context, x, y) => {
  const c = collector(context);
  const input = c.gain(1);
  const preDelay = c.delay(0.01 + 0.03 * x, 0.1);
  input.connect(preDelay);
  const sum = c.gain(0.3);
  for (const base of [0.0297, 0.0371, 0.0411, 0.0437]) {
    const length = base * (1 + 3 * x) + 0.01;
    const comb = c.delay(length, Math.max(1, length));
    const damping = c.filter('lowpass', 1000 + 15000 * y, 0.3);
    const feedback = c.gain(0.5 + 0.4 * x);
    preDelay.connect(comb);
    comb.connect(damping).connect(feedback).connect(comb);
    comb.connect(sum);
  }
  let stageInput: AudioNode = sum;
  for (const seconds of [0.005, 0.0017]) {
    const stageOut = c.gain(1);
    const line = c.delay(seconds, 0.1);
    const feedback = c.gain(0.5);
    const direct = c.gain(-0.5);
    stageInput.connect(line);
    line.connect(feedback).connect(line);
    line.connect(stageOut);
    stageInput.connect(direct).connect(stageOut);
    stageInput = stageOut;
  }
  const tone = c.filter('lowpass', 1000 + 15000 * y, 0.5);
  stageInput.connect(tone);
  return c.chain(input, tone);
};

/** 256-point soft-clipping curve; the drive sharpens the knee. */
export function distortionCurve(x: number): Float32Array<ArrayBuffer> {
  const points = 256;
  const curve = new Float32Array(new ArrayBuffer(points * 4));
  for (let i = 0; i < points; i++) {
    const p = (i / (points - 1)) * 2 - 1;
    curve[i] = Math.tanh(p * (1 + 4 * x));
  }
  return curve;
}

const distortionChain: Build = (context, x, y) => {
  const c = collector(context);
  const drive = c.gain(1 + 9 * x);
  const shaper = c.keep(context.createWaveShaper());
  shaper.curve = distortionCurve(x);
  shaper.oversample = '2x';
  const tone = c.filter('lowpass', 1000 + 14000 * y, 0.5 + 3 * y);
  const makeup = c.gain(1 / (1 + 2 * x));
  drive.connect(shaper).connect(tone).connect(makeup);
  return c.chain(drive, makeup);
};

function modulatedDelay(
  context: BaseAudioContext,
  setup: { base: number; max: number; hz: number; depth: number; feedback: number },
): FxChain {
  const c = collector(context);
  const input = c.gain(1);
  const line = c.delay(setup.base, setup.max);
  const feedback = c.gain(setup.feedback);
  input.connect(line);
  line.connect(feedback).connect(line);
  c.lfo(setup.hz, setup.depth, line.delayTime);
  return c.chain(input, line);
}

const chorusChain: Build = (context, x, y) =>
  modulatedDelay(context, {
    base: 0.02,
    max: 0.05,
    hz: 0.2 + 4.8 * x,
    depth: 0.003 + 0.012 * x,
    feedback: 0.7 * y,
  });

const dimensionChain: Build = (context, x, y) =>
  modulatedDelay(context, {
    base: 0.008,
    max: 0.02,
    hz: 0.2 + 2.8 * x,
    depth: 0.002 + 0.006 * x,
    feedback: 0.5 * y,
  });

const filterChain: Build = (context, x, y) => {
  const c = collector(context);
  const node = c.filter('lowpass', 100 * 200 ** x, 0.7 + 20 * y);
  return c.chain(node, node);
};

const compressorChain: Build = (context, x, y) => {
  const c = collector(context);
  const compressor = c.keep(context.createDynamicsCompressor());
  compressor.threshold.value = -10 - 30 * x;
  compressor.ratio.value = 2 + 10 * x;
  compressor.knee.value = 10;
  compressor.attack.value = 0.003 + 0.097 * (1 - y);
  compressor.release.value = 0.05 + 0.45 * (1 - y);
  const makeup = c.gain(1 + 2 * x);
  compressor.connect(makeup);
  return c.chain(compressor, makeup);
};

const phaserChain: Build = (context, x, y) => {
  const c = collector(context);
  const input = c.gain(1);
  const rate = 0.1 + 4.9 * x;
  let previous: AudioNode = input;
  const stages = [
    [1000, 500],
    [1500, 700],
    [2000, 900],
    [2500, 1100],
  ].map(([frequency, depth]) => {
    const stage = c.filter('allpass', frequency, 1);
    previous.connect(stage);
    previous = stage;
    return { stage, depth };
  });
  const sweep = c.keep(context.createOscillator());
  sweep.frequency.value = rate;
  c.oscillators.push(sweep);
  for (const { stage, depth } of stages) sweep.connect(c.gain(depth)).connect(stage.frequency);
  const last = stages[stages.length - 1].stage;
  last.connect(c.gain(0.7 * y)).connect(stages[0].stage);
  return c.chain(input, last);
};

const BUILDERS: Readonly<Record<number, Build>> = {
  [MasterFxType.DLY]: delayChain,
  [MasterFxType.RVB]: reverbChain,
  [MasterFxType.DST]: distortionChain,
  [MasterFxType.CHO]: chorusChain,
  [MasterFxType.FLT]: filterChain,
  [MasterFxType.CMP]: compressorChain,
};

export function buildFxChain(
  context: BaseAudioContext,
  settings: FxSettings | null | undefined,
  deviceName?: string,
): FxChain | null {
  const effect = describeEffect(settings, deviceName);
  let build = BUILDERS[effect.type];
  if (effect.type === MasterFxType.PHA)
    build = isDimModel(deviceName) ? dimensionChain : phaserChain;
  if (!build) return null;
  const chain = build(context, effect.x, effect.y);
  for (const oscillator of chain.oscillators) oscillator.start();
  return chain;
}

export function disposeFxChain(chain: FxChain | null | undefined): void {
  if (!chain) return;
  for (const oscillator of chain.oscillators) {
    try {
      oscillator.stop();
    } catch {
      // already stopped
    }
  }
  for (const node of chain.nodes) {
    try {
      node.disconnect();
    } catch {
      // already disconnected
    }
  }
}
