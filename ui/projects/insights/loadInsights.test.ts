import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CHECKLIST_KEYS, getEvents, logEvent, resetEventLogForTests } from '../../core';
import * as core from '../../core';
import { encodeProject, writeTar } from '../../project-codec';
import { addProject, openLibraryDatabase } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { DECODE_POOL_SIZE, loadInsightsData } from './loadInsights';
import { model } from './testing/modelFixtures';

beforeEach(async () => {
  await freshLibraryDatabase();
  await resetEventLogForTests();
  useBrowserLibrary();
  localStorage.clear();
});

const record = (name: string, tarData: Uint8Array, bpm = 120) => ({
  name,
  bpm,
  groups: [],
  tags: [],
  tarData,
  samples: [{ soundId: 700, name: 'vox', wavData: new Uint8Array(4096).fill(7) }],
});

const archiveSummary = (name: string, bpm: number) => ({
  id: name,
  name,
  bpm,
  groups: [],
  tags: [],
  createdAt: 0,
  modifiedAt: 0,
});

describe('loading Insights', () => {
  it('decodes every archive, keeps sample names without audio and stands a broken one in as empty', async () => {
    const warn = vi.spyOn(core, 'sessionLog');
    const tar = await encodeProject(
      model({
        pads: { a: [1, 2] },
        noteTicks: [0, 24, 50],
        scenes: [
          [1, 0, 0, 0],
          [0, 0, 0, 0],
          [0, 0, 2, 0],
        ],
      }),
    );
    await addProject(record('Good', tar));
    // A pad member too short to be a pad: the archive cannot be decoded.
    const broken = writeTar([{ name: 'pads/a/p01', buffer: new Uint8Array(3), typeflag: '0' }]);
    await addProject(record('Broken', broken, 97));
    await logEvent('stem_exported', { stemCount: 2 });

    const data = await loadInsightsData();
    expect(data).not.toBeNull();
    const byName = Object.fromEntries(data!.decoded.map((d) => [d.name, d]));
    expect(byName.Good).toMatchObject({ patternCount: 1, sceneCount: 2, noteCount: 3 });
    expect(byName.Good.project.groups.a.map((p) => p.soundId)).toEqual([1, 2]);
    expect(byName.Broken).toMatchObject({ patternCount: 0, sceneCount: 0, noteCount: 0 });
    expect(byName.Broken.project.settings.bpm).toBe(97);
    expect(warn).toHaveBeenCalledWith('warn', expect.stringMatching(/^\[Insights\] .*"Broken"/));
    expect(data!.fullProjects.map((p) => p.samples)).toEqual([
      [{ soundId: 700, name: 'vox' }],
      [{ soundId: 700, name: 'vox' }],
    ]);
    expect(JSON.stringify(data!.fullProjects)).not.toContain('wavData');
    expect(data!.projects).toHaveLength(2);
    expect(data!.events.map((e) => e.type)).toContain('stem_exported');
    expect(localStorage.getItem(CHECKLIST_KEYS.insightsSeen)).toBe('true');
  });

  it('counts every whole record and names a damaged one by its project name, never failing', async () => {
    await addProject(record('Whole', await encodeProject(model({ pads: { a: [1] } }))));
    const db = await openLibraryDatabase();
    await db.put('projects', { id: 'x1', name: 'P01', bpm: 'fast', tarData: new Uint8Array(1) });
    const data = (await loadInsightsData())!;
    expect(data.projects.map((p) => p.name)).toEqual(['Whole']);
    expect(data.fullProjects.map((p) => p.name)).toEqual(['Whole']);
    expect(data.damaged).toEqual([
      'The library project “P01” is damaged: field "bpm" holds the text "fast" where a number belongs.',
    ]);
  });

  it('answers null for an empty library, passes a failed listing on and reads no events on failure', async () => {
    expect(await loadInsightsData()).toBeNull();
    const sources = {
      listSummaries: () => Promise.resolve([]),
      eachArchive: () => Promise.reject(new Error('unused')),
      readEvents: () => getEvents(),
    };
    expect(await loadInsightsData(sources)).toBeNull();
    await expect(
      loadInsightsData({ ...sources, listSummaries: () => Promise.reject(new Error('disk gone')) }),
    ).rejects.toThrow('disk gone');
    const summary = {
      id: 'x',
      name: 'x',
      bpm: 0,
      groups: [],
      tags: [],
      createdAt: 0,
      modifiedAt: 0,
    };
    const data = await loadInsightsData({
      listSummaries: () => Promise.resolve([summary]),
      eachArchive: async (visit) => visit({ ...summary, tarData: new Uint8Array(0), samples: [] }),
      readEvents: () => Promise.reject(new Error('locked')),
    });
    expect(data?.events).toEqual([]);
  });

  it('keeps every project in library order while several decode at once', async () => {
    const tar = await encodeProject(model({ pads: { a: [1] }, noteTicks: [0] }));
    const names = Array.from({ length: 11 }, (_, i) => `P${i}`);
    const summary = (name: string) => archiveSummary(name, 90);
    let handedOver = 0;
    const data = await loadInsightsData({
      listSummaries: () => Promise.resolve(names.map(summary)),
      eachArchive: async (visit) => {
        for (const name of names) {
          handedOver += 1;
          // Every third archive is unreadable; it must still hold its place.
          const tarData = names.indexOf(name) % 3 === 2 ? new Uint8Array(7) : tar;
          await visit({ ...summary(name), tarData, samples: [{ soundId: 5, name }] });
        }
      },
      readEvents: () => Promise.resolve([]),
    });
    expect(handedOver).toBe(11);
    expect(data!.decoded.map((d) => [d.name, d.noteCount])).toEqual(
      names.map((name, i) => [name, i % 3 === 2 ? 0 : 1]),
    );
    expect(data!.fullProjects.map((p) => p.samples?.[0].name)).toEqual(names);
  });

  it('decodes at most four archives at once, reads on as each ends, and lets none go undecoded', async () => {
    const warn = vi.spyOn(core, 'sessionLog');
    const names = Array.from({ length: 10 }, (_, i) => `Q${i}`);
    let handedOver = 0;
    let running = 0;
    let ended = 0;
    const runningAtStart: number[] = [];
    const unfinishedAtHandOver: number[] = [];
    const decode = async (_tar: Uint8Array, name: string) => {
      running += 1;
      runningAtStart.push(running);
      try {
        // Uneven lengths, so decodes end out of order and the pool refills mid-list.
        await new Promise((resolve) => setTimeout(resolve, (names.indexOf(name) * 7) % 5));
        if (name === 'Q6') throw new Error('bad pad');
        return model({ pads: { a: [1] }, noteTicks: [0, 24] });
      } finally {
        running -= 1;
        ended += 1;
      }
    };
    const data = await loadInsightsData({
      listSummaries: () => Promise.resolve(names.map((n) => archiveSummary(n, 111))),
      eachArchive: async (visit) => {
        for (const name of names) {
          handedOver += 1;
          unfinishedAtHandOver.push(handedOver - ended);
          await visit({ ...archiveSummary(name, 111), tarData: new Uint8Array(1), samples: [] });
        }
      },
      readEvents: () => Promise.resolve([]),
      decode,
    });
    // The pool fills but never overflows, and the reader waits rather than running ahead.
    expect(DECODE_POOL_SIZE).toBe(4);
    expect(Math.max(...runningAtStart)).toBe(4);
    expect(Math.max(...unfinishedAtHandOver)).toBe(4);
    expect(runningAtStart).toHaveLength(10);
    expect(ended).toBe(10);
    expect(data!.decoded.map((d) => [d.name, d.noteCount, d.patternCount])).toEqual(
      names.map((name) => (name === 'Q6' ? [name, 0, 0] : [name, 2, 1])),
    );
    expect(data!.decoded[6].project.settings.bpm).toBe(111);
    expect(warn).toHaveBeenCalledWith('warn', '[Insights] Could not decode project "Q6": bad pad');
  });
});
