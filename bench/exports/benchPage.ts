// Page script of the exports benchmark: a four-group project bounced wet (mix + four group
// stems, 24-bit, 48 kHz) through the stems ZIP export, at two song lengths.
import { writeZip } from '../../ui/core';
import { GROUP_LETTERS } from '../../ui/project-codec';
import type { StemExportSource } from '../../ui/project-viewer/exports/stems/renderScenes';
import { exportStemsZip } from '../../ui/project-viewer/exports/stems/stemsZip';
import type { TimelineNoteEvent } from '../../ui/project-viewer/model/timelineEvents';

const BARS_PER_SCENE = 4;
const BPM = 120;

function tone(seconds: number, hz: number, rate = 44100): AudioBuffer {
  const buffer = new AudioBuffer({ length: Math.round(seconds * rate), sampleRate: rate });
  const data = buffer.getChannelData(0);
  for (let i = 0; i < data.length; i++)
    data[i] = 0.6 * Math.sin((2 * Math.PI * hz * i) / rate) * Math.exp((-6 * i) / rate);
  return buffer;
}

function source(bars: number): StemExportSource {
  const scenes = bars / BARS_PER_SCENE;
  const sounds = new Map(GROUP_LETTERS.map((g, i) => [i + 1, tone(0.4, 110 * (i + 1))]));
  const events: StemExportSource['noteEventsByGroup'] = {};
  GROUP_LETTERS.forEach((group, g) => {
    const list: TimelineNoteEvent[] = [];
    for (let bar = 0; bar < bars; bar++) {
      const sceneIndex = Math.floor(bar / BARS_PER_SCENE);
      const clipEndTick = (sceneIndex + 1) * BARS_PER_SCENE * 384;
      for (let beat = 0; beat < 4; beat++) {
        list.push({
          tick: bar * 384 + beat * 96 + g * 24,
          padAddress: beat,
          midiNote: 60,
          velocity: 110,
          duration: 48,
          soundId: g + 1,
          sceneIndex,
          clipEndTick,
          patternName: `${group}01`,
        });
      }
    }
    events[group] = list;
  });
  return {
    noteEventsByGroup: events,
    bpm: BPM,
    barsPerScene: new Array(scenes).fill(BARS_PER_SCENE),
    ticksPerScene: new Array(scenes).fill(BARS_PER_SCENE * 384),
    automationCurves: {},
    groupFxSendLevels: { a: 0.4, b: 0.4, c: 0.4, d: 0.4 },
    fxSettings: { header: 0, effectType: 2, params: [], trailingBytes: [] },
    deviceName: 'EP-133',
    padSoundNames: {},
    callbacks: {
      getAudioBuffer: (id) => sounds.get(id) ?? null,
      getRootNote: () => 60,
      getPlayMode: () => 'oneshot',
      getNativeSampleRate: () => 44100,
      getSoundGainMetadata: () => null,
    },
  };
}

async function bounce(bars: number) {
  const started = performance.now();
  const result = await exportStemsZip(
    source(bars),
    {
      groups: [...GROUP_LETTERS],
      includeMix: true,
      sceneRange: [0, bars / BARS_PER_SCENE - 1],
      includeEffects: true,
      bitDepth: 24,
      sampleRate: 48000,
    },
    'Bench',
    () => {},
    { aborted: false },
  );
  if (!result) throw new Error('the export found nothing that sounds');
  // The archive written as a save writes it: each WAV rendered again as the writer asks.
  let zipBytes = 0;
  await writeZip(result.members(), async (bytes: Uint8Array) => {
    zipBytes += bytes.length;
  });
  const elapsedMs = performance.now() - started;
  const audioSeconds = (bars * 4 * 60) / BPM;
  return { bars, elapsedMs, audioSeconds, zipBytes };
}

(globalThis as unknown as { runBench: (s: number, l: number) => Promise<unknown> }).runBench =
  async (shortBars: number, longBars: number) => {
    await bounce(4); // warm-up
    return { short: await bounce(shortBars), long: await bounce(longBars) };
  };
