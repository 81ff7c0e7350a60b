// Page side of the Insights benchmark: fills a fresh library, then loads it and computes
// every tab and the recap while sampling the JS heap, and reports time and peak heap.
import {
  computeActivityHeatmap,
  collectActivityTimestamps,
} from '../../ui/projects/insights/activity';
import { encodeProject } from '../../ui/project-codec';
import { addProject } from '../../ui/library/projects/projectStore';
import { closeLibraryDatabaseForTests } from '../../ui/library/projects/libraryDatabase';
import { loadInsightsData } from '../../ui/projects/insights/loadInsights';
import {
  computeFxFingerprint,
  computeMixShape,
  findDeadZones,
} from '../../ui/projects/insights/mixAndFx';
import {
  computeProducerPersonality,
  findTightestBeat,
} from '../../ui/projects/insights/personality';
import {
  computeCustomSampleUsage,
  computeLibraryIdentity,
  computeSoundDna,
  computeTopSamples,
  computeUnusedFactorySounds,
} from '../../ui/projects/insights/soundUsage';
import {
  computeBpmHistogram,
  computeLibraryTotals,
} from '../../ui/projects/insights/tempoAndTotals';
import { model } from '../../ui/projects/insights/testing/modelFixtures';
import { buildRecap } from '../../ui/projects/insights/wrapped/recapModel';

declare const gc: () => void;
const heap = () =>
  (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize;

function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
    request.onblocked = () => resolve();
  });
}

async function fillLibrary(projects: number, sampleBytes: number): Promise<void> {
  await closeLibraryDatabaseForTests();
  await deleteDatabase('tamblewick-projects');
  for (let i = 0; i < projects; i++) {
    // Slot numbers run from 1 to 999: each project's own sample takes one of 400-899.
    const sounds = [1 + (i % 40), 100 + (i % 17), 200 + (i % 9), 400 + (i % 500)];
    const tar = await encodeProject(
      model({
        pads: { a: sounds.slice(0, 2), b: sounds.slice(2), c: [300 + (i % 5)] },
        effectType: 1 + (i % 7),
        params: { 0: 0.8, 5: (i % 10) / 10, 12: 0.6, 17: 0.3 },
        noteTicks: Array.from({ length: 64 }, (_, n) => n * 24 + (n % 3)),
        scenes: [[1, 1, 0, 0]],
        bpm: 80 + (i % 90),
      }),
    );
    const wav = new Uint8Array(sampleBytes);
    for (let b = 0; b < wav.length; b += 97) wav[b] = (i + b) & 0xff;
    await addProject({
      name: `Project ${i}`,
      bpm: 80 + (i % 90),
      groups: [],
      tags: [],
      tarData: tar,
      samples: [{ soundId: 400 + (i % 500), name: `vox ${i}`, wavData: wav }],
      createdAt: Date.now() - i * 86_400_000,
      modifiedAt: Date.now() - i * 43_200_000,
    });
  }
  await closeLibraryDatabaseForTests();
}

/**
 * A full collection, repeated across a few tasks: array buffers are swept after the
 * collection itself, so one gc() can still count sample bytes that nothing holds.
 */
async function settledGc(): Promise<void> {
  for (let i = 0; i < 3; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function measure(): Promise<{ ms: number; peak: number; retained: number }> {
  await settledGc();
  const base = heap();
  let peak = base;
  const sampler = setInterval(() => (peak = Math.max(peak, heap())), 1);
  const started = performance.now();
  const data = await loadInsightsData();
  if (!data) throw new Error('The library is empty');
  const now = Date.now();
  const results = [
    computeSoundDna(data.projects),
    computeLibraryIdentity(data.projects),
    computeFxFingerprint(data.decoded),
    computeTopSamples(data.projects, data.fullProjects),
    computeUnusedFactorySounds(data.projects),
    computeCustomSampleUsage(data.fullProjects),
    computeMixShape(data.decoded),
    computeActivityHeatmap(collectActivityTimestamps(data.projects, data.events), now),
    computeProducerPersonality(data.decoded),
    computeLibraryTotals(data.decoded),
    computeBpmHistogram(data.projects),
    findTightestBeat(data.decoded),
    findDeadZones(data.decoded),
    buildRecap(
      {
        metadata: data.projects,
        fullProjects: data.fullProjects,
        decodedProjects: data.decoded,
        events: data.events,
      },
      now,
    ),
  ];
  const ms = performance.now() - started;
  clearInterval(sampler);
  peak = Math.max(peak, heap());
  await settledGc();
  const retained = heap() - base;
  // Kept alive until here so the retained figure is the loaded data set.
  (globalThis as unknown as { loaded: unknown }).loaded = results;
  if (results.length === 0 || data.decoded.length === 0) throw new Error('Nothing computed');
  return { ms, peak: peak - base, retained };
}

Object.assign(globalThis, { fillLibrary, measure });
