import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, type FakeDesktop } from '../core/testing/fakeDesktop';
import {
  addSamplePack,
  deleteSamplePack,
  getSamplePack,
  listSamplePacks,
  LIBRARY_DB_NAME,
  closeLibraryDatabaseForTests,
} from '../library';
import { deleteDB } from 'idb';
import { copyStemsToLibrary, restoreLastStemsResult } from './library';
import { KEPT_RESULT_KEY, LAST_RESULT_KEY, keepResult } from './keptRecords';
import { readStemBytes } from './stemFiles';
import { createStemsStore, type StemsStore } from './StemsStore';
import { resultWithJobFiles, installStemFileCommands } from './testFixtures';
import { decodeStemWav, encodeStemWav } from './wav';

const shown = vi.hoisted(() => [] as { id?: string; title?: string; message?: unknown }[]);
vi.mock('@mantine/notifications', () => ({
  notifications: { show: (n: (typeof shown)[number]) => void shown.push(n), hide: () => undefined },
}));

let desktop: FakeDesktop;
const stemWav = (seed: number) =>
  encodeStemWav(
    Array.from({ length: 400 }, (_, i) => Math.sin(i * seed) * 0.5),
    44100,
    2,
    24,
  );

const result = (keys: string[]) => resultWithJobFiles(desktop.files, keys, stemWav);

let store: StemsStore;

beforeEach(async () => {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
  desktop = installFakeDesktop();
  installStemFileCommands(desktop);
  localStorage.clear();
  shown.length = 0;
  store = createStemsStore();
});
afterEach(() => desktop.uninstall());

describe('saving stems to the library', () => {
  it('copies every stem at the result bit depth into a pack named after the song', async () => {
    const saved = await copyStemsToLibrary(result(['drums', 'bass']));
    expect(saved.librarySaveError).toBeNull();
    expect(saved.packName).toBe('Song Stems');
    const pack = await getSamplePack(saved.packId!);
    expect(pack!.description).toBe('Stems separated from "Song" with Stem Splitter.');
    expect(pack!.samples.map((s) => [s.id, s.name, s.bitDepth, s.sourceLabel])).toEqual(
      saved.stems.map((s) => [s.entryId, s.name, 16, 'Stem Splitter']),
    );
    expect(decodeStemWav(pack!.samples[0].audioData)).toMatchObject({ bitDepth: 16, channels: 2 });
    // The record for the next start has no job-folder paths.
    const record = JSON.parse(localStorage.getItem(LAST_RESULT_KEY)!);
    expect(record.version).toBe(1);
    expect(record.result.stems.map((s: { cachePath: unknown }) => s.cachePath)).toEqual([
      null,
      null,
    ]);
  });

  it('reports a part-way save and a retry adds only the missing stems to the same pack', async () => {
    const first = result(['drums', 'bass', 'vocals']);
    desktop.files.delete(first.stems[1].cachePath!);
    const partial = await copyStemsToLibrary(first);
    expect(partial.librarySaveError).toBe(
      'Only 1 of 3 stems reached your library. The rest only live in this session, so export the ones you want to keep.',
    );
    desktop.files.set(first.stems[1].cachePath!, stemWav(9));
    const retried = await copyStemsToLibrary(partial);
    expect(retried.librarySaveError).toBeNull();
    expect(retried.packId).toBe(partial.packId);
    const pack = await getSamplePack(retried.packId!);
    expect(pack!.samples.map((s) => s.name)).toEqual([
      'Song (Drums)',
      'Song (Bass)',
      'Song (Vocals)',
    ]);
  });

  it('says nothing reached the library when the first stem fails, and saves anew into a new pack once its pack is gone', async () => {
    const gone = result(['drums']);
    desktop.files.delete(gone.stems[0].cachePath!);
    expect((await copyStemsToLibrary(gone)).librarySaveError).toBe(
      'The stems could not be saved to your library.  You can try again, or export the ones you want to keep.',
    );
    const saved = await copyStemsToLibrary(result(['drums']));
    await deleteSamplePack(saved.packId!);
    const again = await copyStemsToLibrary({
      ...saved,
      stems: result(['drums']).stems.map((s) => ({ ...s, entryId: saved.stems[0].entryId })),
    });
    expect(again.packId).not.toBe(saved.packId);
    expect((await getSamplePack(again.packId!))!.samples).toHaveLength(1);
  });
});

describe('reading saved stems back', () => {
  it('reads from the library once the job folder is gone, and names a stem that left it', async () => {
    const saved = await copyStemsToLibrary(result(['drums', 'bass']));
    for (const stem of saved.stems) desktop.files.delete(stem.cachePath!);
    const bytes = await readStemBytes(saved, ['drums', 'bass']);
    const pack = await getSamplePack(saved.packId!);
    expect(bytes.get('drums')).toEqual(pack!.samples[0].audioData);
    await expect(
      readStemBytes({ ...saved, stems: [{ ...saved.stems[1], entryId: 'nope' }] }, ['bass']),
    ).rejects.toThrow('"Song (Bass)" is no longer in the library.');
    await expect(readStemBytes({ ...saved, packId: null }, ['drums'])).rejects.toThrow(
      'The stem files are no longer available.',
    );
  });

  it('restores the last saved result with only the stems its pack still holds', async () => {
    const saved = await copyStemsToLibrary(result(['drums', 'bass']));
    const pack = (await getSamplePack(saved.packId!))!;
    const { updateSamplePack } = await import('../library');
    await updateSamplePack(pack.id, { samples: pack.samples.slice(1) });
    await restoreLastStemsResult(store);
    const restored = store.getState().result!;
    expect(restored.stems.map((s) => s.key)).toEqual(['bass']);
    expect(restored.stems[0].cachePath).toBeNull();
  });

  it('forgets the record when its pack is gone, and does not replace a result on screen', async () => {
    const saved = await copyStemsToLibrary(result(['drums']));
    store.setState({ result: { ...saved, sourceName: 'Other' } });
    await restoreLastStemsResult(store);
    expect(store.getState().result!.sourceName).toBe('Other');
    expect(localStorage.getItem(LAST_RESULT_KEY)).not.toBeNull();

    store = createStemsStore(); // the next run of the UI
    store.setState({ result: null });
    await deleteSamplePack(saved.packId!);
    await addSamplePack({ name: 'unrelated', samples: [] });
    await restoreLastStemsResult(store);
    expect(store.getState().result).toBeNull();
    expect(localStorage.getItem(LAST_RESULT_KEY)).toBeNull();
    expect(await listSamplePacks()).toHaveLength(1);
  });
});

describe('a finished split kept across starts', () => {
  const keptRecord = () => JSON.parse(localStorage.getItem(KEPT_RESULT_KEY) ?? 'null');
  const manifest = '/data/cache/stems/job1/manifest.json';
  // The service's job folder with its manifest, as a finished job leaves it.
  const finishedJob = (keys: string[]) => {
    desktop.host.handle('plugin:path|join', (a) => (a.paths as string[]).join('/'));
    desktop.dirs.add('/data/cache/stems');
    desktop.dirs.add('/data/cache/stems/job1');
    const made = result(keys);
    const answer = {
      source_name: 'Song.wav',
      model: 'htdemucs-4s',
      duration_seconds: 1,
      stems: made.stems.map((s) => ({ key: s.key, path: s.cachePath })),
    };
    desktop.files.set(manifest, new TextEncoder().encode(JSON.stringify(answer)));
    return made;
  };

  it('comes back from its job folder, with its paths, and the user is told', async () => {
    const finished = finishedJob(['drums', 'bass']);
    keepResult(finished);
    await restoreLastStemsResult(store);
    expect(store.getState().result).toEqual(finished);
    expect(shown.map((n) => [n.id, n.title, n.message])).toEqual([
      [
        'stems-kept',
        'Stems Kept',
        'The stems of “Song” from your last session are kept until you save or discard them: open Stem Splitter.',
      ],
    ]);
    expect((await readStemBytes(store.getState().result!, ['bass'])).get('bass')).toEqual(
      stemWav(2),
    );
  });

  it('comes back from the folder alone when the page lost its record in the kill', async () => {
    const finished = finishedJob(['drums', 'bass']);
    await restoreLastStemsResult(store);
    const restored = store.getState().result!;
    expect(restored).toMatchObject({ jobId: 'job1', sourceName: 'Song', packId: null });
    expect(restored.stems.map((s) => s.cachePath)).toEqual(finished.stems.map((s) => s.cachePath));
    expect(keptRecord().result).toEqual(restored);
    expect(shown.map((n) => n.title)).toEqual(['Stems Kept']);
  });

  it('replaces the "stopped" error of the split that finished as the program closed', async () => {
    finishedJob(['drums']);
    // The record the split wrote to its file before it began.
    desktop.files.set(
      '/data/app/stems-running-job.json',
      new TextEncoder().encode(
        JSON.stringify({
          version: 1,
          jobId: 'job1',
          sourcePath: '/m/Song.wav',
          sourceName: 'Song',
          startedAt: 0,
        }),
      ),
    );
    await store.restoreInterruptedJob();
    expect(store.getState().error?.stage).toBe('interrupted');
    await restoreLastStemsResult(store);
    expect(store.getState().error).toBeNull();
    expect(store.getState().result?.jobId).toBe('job1');
    expect(shown.map((n) => n.title)).toEqual(['Split Stopped', 'Stems Kept']);
    expect(shown[1].message).toBe(
      'The split of “Song” finished just before Tamblewick closed. Its stems are kept until you save or discard them: open Stem Splitter.',
    );
  });

  it('leaves a different failure on screen alone', async () => {
    finishedJob(['drums']);
    store.setState({ error: { stage: 'separating', message: 'broke' } });
    await restoreLastStemsResult(store);
    expect(store.getState().result).toBeNull();
  });

  it('is forgotten once its folder is gone, and the saved result comes back instead', async () => {
    const saved = await copyStemsToLibrary(result(['drums']));
    keepResult({ ...saved, librarySaveError: 'Only part' });
    await restoreLastStemsResult(store);
    expect(keptRecord()).toBeNull();
    expect(store.getState().result!.packId).toBe(saved.packId);
    expect(store.getState().result!.stems[0].cachePath).toBeNull();
    expect(shown).toEqual([]);
  });

  it('is kept while only part is saved, forgotten once saved whole or discarded', async () => {
    const { saveToLibrary } = await import('./library');
    const finished = result(['drums', 'bass']);
    keepResult(finished);
    desktop.files.delete(finished.stems[1].cachePath!);
    store.setState({ result: finished });
    await saveToLibrary(store);
    expect(keptRecord().result.stems.map((s: { entryId: unknown }) => !!s.entryId)).toEqual([
      true,
      false,
    ]);
    desktop.files.set(finished.stems[1].cachePath!, stemWav(2));
    await saveToLibrary(store);
    expect(keptRecord()).toBeNull();

    keepResult(finished);
    store.setState({ result: finished });
    desktop.host.handle('stems_clear_job', () => null);
    await store.resetResult();
    expect(keptRecord()).toBeNull();
  });
});
