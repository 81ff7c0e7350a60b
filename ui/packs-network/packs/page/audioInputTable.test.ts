// A folder holding the generated table of audio files imported as a pack: each sample at the
// file's own rate, 16-bit, at most two channels, with the file's root note; every file left out
// named with its reason.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  audioFixtureBytes,
  audioFixtures,
  readWithSox,
} from '../../../audio/testing/audioFixtures';
import { type LeftOutFile, parseWavHeader } from '../../../audio';
import type { FakeDesktop } from '../../../core/testing/fakeDesktop';
import { serviceCommand } from '../../../host';
import { getSamplePack, listSamplePacks } from '../../../library';
import { freshLibraryDatabase, useDesktopPacks } from '../../../library/testing/packHarness';
import { desktopImportFiles, importPackFromFolder, type ImportView } from './importActions';
import { createPackMutationGuard } from './packMutationGuard';

let desktop: FakeDesktop;

beforeEach(async () => {
  await freshLibraryDatabase();
  desktop = useDesktopPacks();
  desktop.host.handle(serviceCommand('dialog', 'open'), () => '/table');
});
afterEach(() => desktop.uninstall());

const fixtures = audioFixtures();
// Node has no page decoder: the compressed rows are the browser suite's.
const readHere = fixtures.filter((f) => f.container === 'wav' || f.container === 'aiff');
const refused = fixtures.filter((f) => f.refused);

describe('a folder of the table imported as a pack', () => {
  it('stores every WAV and AIFF as it is meant to and names the rest', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktop.dirs.add('/table');
    for (const f of [...readHere, ...refused])
      desktop.files.set(`/table/${f.file}`, audioFixtureBytes(f.file));
    const notAdded: LeftOutFile[][] = [];
    const errors: string[] = [];
    const view: ImportView = {
      token: { cancelled: false },
      setImporting: () => undefined,
      setProgress: () => undefined,
      setNotice: () => undefined,
      showNotAdded: (files) => notAdded.push(files),
      showError: (t) => errors.push(t),
      notify: () => undefined,
      landed: async () => undefined,
    };
    await importPackFromFolder(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(errors).toEqual([]);
    const [summary] = await listSamplePacks();
    const pack = (await getSamplePack(summary.id))!;
    expect(pack.samples.map((s) => s.name)).toEqual(
      readHere.map((f) => f.file.slice(0, f.file.lastIndexOf('.'))),
    );
    pack.samples.forEach((sample, i) => {
      const f = readHere[i];
      const channels = Math.min(2, f.channels!);
      const header = parseWavHeader(sample.audioData)!;
      expect(
        [
          sample.sampleRate,
          sample.channels,
          header.bitsPerSample,
          header.dataSize / (2 * channels),
        ],
        f.file,
      ).toEqual([f.rate, channels, 16, f.frames]);
      expect(sample.rootNote ?? null, f.file).toBe(f.root);
    });
    // the 5.1 and 7.1 files are stored folded at their -6 dB, read back by sox
    for (const name of ['wav-s16-6ch-48k', 'wav-s24-8ch-44k']) {
      const sample = pack.samples.find((s) => s.name === name)!;
      const sox = readWithSox(sample.audioData);
      expect([sox.channels, sox.bits], name).toEqual([2, 16]);
      expect(sox.peakDb, name).toBeGreaterThan(-6.2);
      expect(sox.peakDb, name).toBeLessThan(-5.8);
    }
    const listed = notAdded.at(-1)!;
    expect(listed.map((l) => l.filename).sort()).toEqual(refused.map((f) => f.file).sort());
    for (const l of listed) {
      const f = refused.find((r) => r.file === l.filename)!;
      expect(l.reason.startsWith(f.refused!), l.filename).toBe(true);
    }
    vi.restoreAllMocks();
  });
});
