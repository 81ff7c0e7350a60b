// Page script of the viewer benchmark, run at the app's own origin: adds three projects to the
// local library (99 and 10 scenes of the same one-bar patterns, and a dense 16-bar song).
import { buildDeviceSampleWav } from '../../ui/audio';
import { addProject } from '../../ui/library';
import { encodeProject, type PatternEvent } from '../../ui/project-codec';
import {
  automation,
  buildProject,
  note,
  pad,
} from '../../ui/project-viewer/testing/projectBuilder';

const RATE = 44100;
const GROUPS = ['a', 'b', 'c', 'd'] as const;

function tonePcm(hz: number, seconds: number): Uint8Array {
  const frames = Math.round(seconds * RATE);
  const pcm = new Int16Array(frames);
  for (let i = 0; i < frames; i++)
    pcm[i] = Math.round(
      Math.sin((2 * Math.PI * hz * i) / RATE) * Math.exp((-5 * i) / frames) * 16000,
    );
  return new Uint8Array(pcm.buffer);
}

/** One bar on pads 1–4 every `step` ticks, each pattern a little different, with a filter sweep. */
function bar(variant: number, step: number): PatternEvent[] {
  const events: PatternEvent[] = [];
  for (let padNumber = 1; padNumber <= 4; padNumber++)
    for (let tick = ((padNumber + variant) % 2) * (step / 2); tick < 384; tick += step)
      events.push(
        note(tick, padNumber, { midiNote: 60 + ((tick / step + variant) % 5), duration: step / 2 }),
      );
  events.push(automation(0, 3, 20 + variant * 10), automation(192, 3, 110));
  return events;
}

function benchProject(
  name: string,
  sceneCount: number,
  step: number,
  bpm: number,
  variants: number,
) {
  const patterns: Record<string, PatternEvent[]> = {};
  for (const group of GROUPS)
    for (let v = 1; v <= variants; v++)
      patterns[`${group}${String(v).padStart(2, '0')}`] = bar(v, step);
  const rows: [number, number, number, number][] = [];
  for (let i = 0; i < sceneCount; i++) {
    const v = (i % variants) + 1;
    rows.push([v, v, v, v]);
  }
  const pads = Object.fromEntries(
    GROUPS.map((group, g) => [group, [1, 2, 3, 4].map((p) => pad(p, 1 + ((g + p) % 4)))]),
  );
  return buildProject({ name, bpm, pads, patterns, scenes: rows, fxType: 2, fxParams: [64, 64] });
}

async function add(name: string, sceneCount: number, step: number, bpm: number, variants: number) {
  const project = benchProject(name, sceneCount, step, bpm, variants);
  const record = await addProject({
    name,
    bpm,
    groups: project.groupSummaries,
    tags: [],
    tarData: await encodeProject(project),
    samples: [1, 2, 3, 4].map((soundId) => ({
      soundId,
      name: `tone ${soundId}`,
      wavData: buildDeviceSampleWav(tonePcm(110 * soundId, 0.2), { sampleRate: RATE, channels: 1 }),
    })),
  });
  return record.id;
}

(globalThis as Record<string, unknown>).addBenchProjects = async (denseBpm: number) => ({
  long: await add('Bench 99 scenes', 99, 48, 120, 8),
  short: await add('Bench 10 scenes', 10, 48, 120, 8),
  // sixteenth notes on four pads of every group: 256 hits a bar
  dense: await add('Bench dense', 16, 24, denseBpm, 16),
});
