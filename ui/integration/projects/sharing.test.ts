// Share bundles (order, names, manifest, size limit) read back with unzip and Python's zipfile,
// and publishing through the loopback stand-in for the sharing service.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { NetworkClient, projectPublisher, readNetworkError } from '../../packs-network';
import { StandInService } from '../../packs-network/testing/sharingStandIn';
import { addProject, getProject, getProjectSize, type LibraryProject } from '../../library';
import { gnuTarList, pythonTarList } from '../../project-codec/testing/tarTools';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive, sampleFor } from '../../library/testing/pushFixtures';
import {
  createProjectPublisher,
  type ProjectPublishState,
} from '../../projects/sharing/projectPublish';
import { shareDeviceFamily } from '../../device';
import { buildProjectShareBundle, sanitizeShareName } from '../../projects/sharing/shareBundle';

const PY = `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps({
  "entries": [[i.filename, i.compress_type] for i in z.infolist()],
  "manifestKeys": list(json.loads(z.read("manifest.json")).keys()),
}))
`;

function readBack(bytes: Uint8Array) {
  const path = join(mkdtempSync(join(tmpdir(), 'tw-share-')), 'b.zip');
  writeFileSync(path, bytes);
  return {
    unzip: execFileSync('unzip', ['-t', path]).toString(),
    ...(JSON.parse(execFileSync('python3', ['-c', PY, path]).toString()) as {
      entries: [string, number][];
      manifestKeys: string[];
    }),
  };
}

function record(fields: Partial<LibraryProject> = {}): LibraryProject {
  return {
    id: 'r1',
    name: 'My/Project?',
    bpm: 128,
    groups: [],
    tags: [],
    tarData: projectArchive([['a', 1, 12]]),
    samples: [
      sampleFor(3, 3, { name: 'Kick' }),
      sampleFor(4, 4, { name: 'kick' }),
      sampleFor(5, 5, { name: 'snare.wav' }),
      sampleFor(12, 12, { name: undefined }),
      sampleFor(7, 7, { name: '  ' }),
    ],
    createdAt: 1000,
    modifiedAt: 2000,
    ...fields,
  };
}

describe('project share bundle', () => {
  it('turns each character outside the name rule into one "_", an emoji included', () => {
    expect(sanitizeShareName('Drum 🥁 Kit.zip')).toBe('Drum _ Kit');
    expect(sanitizeShareName('Hand 👍🏽')).toBe('Hand _');
  });

  it('stores the archive, the samples and the manifest in order, with unique names', async () => {
    const bundle = buildProjectShareBundle(
      record({ sourceDeviceModel: 'EP-40', sourceSlot: 'P03' }),
      undefined,
      5000,
    );
    expect(bundle.filename).toBe('My_Project_.zip');
    const bytes = new Uint8Array(await bundle.blob.arrayBuffer());
    const read = readBack(bytes);
    expect(read.unzip).toMatch(/No errors detected/);
    expect(read.entries).toEqual([
      ['project.tar', 0],
      ['samples/Kick.wav', 0],
      ['samples/kick_2.wav', 0],
      ['samples/snare.wav', 0],
      ['samples/sound_12.wav', 0],
      ['samples/sound_7.wav', 0],
      ['manifest.json', 0],
    ]);
    expect(read.manifestKeys).toEqual([
      'formatVersion',
      'type',
      'name',
      'bpm',
      'sourceDeviceModel',
      'sourceSlot',
      'createdAt',
      'exportedAt',
      'project',
      'sampleCount',
      'samples',
    ]);
    const files = unzipSync(bytes);
    const manifest = JSON.parse(new TextDecoder().decode(files['manifest.json']));
    expect(manifest.samples.slice(2, 5)).toEqual([
      { file: 'samples/snare.wav', soundId: 5, name: 'snare.wav' },
      { file: 'samples/sound_12.wav', soundId: 12 },
      { file: 'samples/sound_7.wav', soundId: 7, name: '  ' },
    ]);
    expect([manifest.exportedAt, manifest.sampleCount]).toEqual([5000, 5]);
    // the inner archive is the library's bytes, readable by GNU tar and Python's tarfile
    expect(files['project.tar']).toEqual(record().tarData);
    expect(gnuTarList(files['project.tar']).map((m) => m.name)).toContain('pads/a/p01');
    expect(pythonTarList(files['project.tar']).map((m) => m.name)).toContain('settings');
  });

  it('leaves out the model and slot keys when the record has none', async () => {
    const bundle = buildProjectShareBundle(record({ samples: [] }));
    expect(readBack(new Uint8Array(await bundle.blob.arrayBuffer())).manifestKeys).not.toContain(
      'sourceSlot',
    );
  });

  it('refuses a 30 MB project before building anything', () => {
    const big = { ...sampleFor(1), wavData: new Uint8Array(30 * 1_048_576) };
    expect(() => buildProjectShareBundle(record({ samples: [big] }))).toThrow(
      /^This project is 30 MB with its samples, over the 25 MB sharing limit\.$/,
    );
  });

  it.each([
    ['EP-1320', 'ep-1320'],
    ['Medieval', 'ep-1320'],
    ['EP-133', 'ep-133'],
    ['ko ii', 'ep-133'],
    ['K.O. II', 'ep-133'],
    ['EP-40', 'ep-40'],
    ['riddim', 'ep-40'],
    ['', null],
    [undefined, null],
  ])('device family of %s', (model, family) => {
    expect(shareDeviceFamily(model)).toBe(family);
  });
});

describe('publishing to the sharing service', () => {
  const service = new StandInService();
  let origin = '';
  beforeAll(async () => {
    origin = await service.start();
  });
  afterAll(() => service.stop());
  beforeEach(async () => {
    await freshLibraryDatabase();
    useBrowserLibrary();
  });

  const clientWith = (token: string | null) =>
    new NetworkClient(
      { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
      undefined,
      () => token,
    );

  // One opening of the share dialog; `client` is the app's one sharing client.
  function publisher(token: string | null, signedIn = true, client = clientWith(token)) {
    const states: ProjectPublishState[] = [];
    const events: string[] = [];
    const p = createProjectPublisher({
      isSignedIn: () => signedIn,
      ensureFreshToken: async () => undefined,
      client: () => ({ publishProject: projectPublisher(client) }),
      getProjectSize,
      getProject,
      track: (name) => events.push(name),
      onState: (s) => states.push(s),
    });
    return { ...p, states, events, last: () => states[states.length - 1] };
  }

  it('sends the bundle with its name and metadata and ends "done" with the slug', async () => {
    const saved = await addProject({ ...record(), sourceDeviceModel: 'EP-40' });
    const run = publisher(service.issueToken().token);
    await run.publish(saved.id, { title: '  Night drive ', description: '  ', deviceId: 'ep-40' });
    expect(run.last()).toEqual({ status: 'done', slug: 'project-one' });
    expect(run.events).toEqual([
      'velloran_project_publish_start',
      'velloran_project_publish_success',
    ]);
    const sent = service.publishedProjects.at(-1)!;
    expect(sent.filename).toBe('My_Project_.zip');
    expect(sent.rawMeta).toBe('{"title":"Night drive","deviceId":"ep-40","visibility":"public"}');
    expect(Object.keys(unzipSync(sent.bytes))[0]).toBe('project.tar');
  });

  it('shows the service message for a revoked token and asks to sign in when signed out', async () => {
    const saved = await addProject(record());
    service.script('/api/v1/projects', {
      status: 401,
      body: JSON.stringify({ error: 'unauthorized', message: 'Your session has ended.' }),
      headers: { 'content-type': 'application/json' },
    });
    const run = publisher(service.issueToken().token);
    await run.publish(saved.id, { title: 'Song', deviceId: 'ep-133' });
    expect(run.last()).toEqual({ status: 'error', message: 'Your session has ended.' });
    expect(run.events.at(-1)).toBe('velloran_project_publish_fail');

    const out = publisher(null, false);
    await out.publish(saved.id, { title: 'Song', deviceId: 'ep-133' });
    expect(out.states).toEqual([{ status: 'error', message: 'Please sign in to share.' }]);
  });

  it('refuses a project past 25 MB and a project the library no longer has', async () => {
    const big = { ...sampleFor(1), wavData: new Uint8Array(26 * 1_048_576) };
    const saved = await addProject(record({ samples: [big] }));
    const run = publisher(service.issueToken().token);
    const before = service.publishedProjects.length;
    await run.publish(saved.id, { title: 'Big', deviceId: 'ep-40' });
    expect(run.last()).toEqual({
      status: 'error',
      message: 'This project is over 26 MB with its samples, past the 25 MB sharing limit.',
    });
    await run.publish('gone', { title: 'Gone', deviceId: 'ep-40' });
    expect(run.last()).toEqual({
      status: 'error',
      message: 'The project could not be loaded from the library.',
    });
    expect(service.publishedProjects.length).toBe(before);
  });

  // The size check stops counting at the sample that crosses the limit, so the message gives
  // a lower bound and must never claim more than the project holds.
  it.each([
    ['a 25.6 MB project', [25.6], 'over 25'],
    ['a project counted up to its third sample', [9, 9, 9, 9], 'over 27'],
  ])('reports %s (samples of %j MB) as %s MB', async (_, sampleMb, over) => {
    const samples = sampleMb.map((mb, i) => ({
      ...sampleFor(i + 1),
      wavData: new Uint8Array(Math.round(mb * 1_048_576)),
    }));
    const saved = await addProject(record({ samples }));
    const run = publisher(service.issueToken().token);
    await run.publish(saved.id, { title: 'Big', deviceId: 'ep-40' });
    expect(run.last()).toEqual({
      status: 'error',
      message: `This project is ${over} MB with its samples, past the 25 MB sharing limit.`,
    });
  });

  it('leaves the state idle when reset during a publish, whatever its outcome', async () => {
    const saved = await addProject(record());
    for (const token of [service.issueToken().token, 'not-a-token']) {
      const run = publisher(token);
      const pending = run.publish(saved.id, { title: 'Song', deviceId: 'ep-40' });
      run.reset();
      await pending;
      expect(run.last()).toEqual({ status: 'idle' });
    }
  });

  const fields = { title: 'Night drive', deviceId: 'ep-40' } as const;

  it('two presses in one moment share once, and both show how it ended', async () => {
    const saved = await addProject(record());
    const run = publisher(service.issueToken().token);
    const before = service.publishedProjects.length;
    await Promise.all([run.publish(saved.id, fields), run.publish(saved.id, fields)]);
    expect(service.publishedProjects.length).toBe(before + 1);
    expect(run.states).toContainEqual({ status: 'publishing', underWay: true });
    expect(run.last()).toEqual({ status: 'done', slug: expect.any(String) });
    // Analytics count the share once.
    expect(run.events.filter((e) => e === 'velloran_project_publish_success')).toHaveLength(1);
  });

  it('the dialog opened again while its project is on its way joins that share', async () => {
    const saved = await addProject(record());
    const other = await addProject(record({ id: 'r2', name: 'Other' }));
    const token = service.issueToken().token;
    const client = clientWith(token);
    const opening = () => publisher(token, true, client);
    const release = service.holdPublishAnswers();
    try {
      const before = service.publishedProjects.length;
      const posts = service.requests('/api/v1/projects').length;
      const first = opening();
      const firstDone = first.publish(saved.id, fields);
      await service.whenRequested('/api/v1/projects', posts + 1);
      const again = opening();
      const againDone = again.publish(saved.id, fields);
      expect(again.last()).toEqual({ status: 'publishing', underWay: true });
      // Another project is its own share.
      const another = opening();
      const anotherDone = another.publish(other.id, fields);
      await service.whenRequested('/api/v1/projects', posts + 2);
      release();
      await Promise.all([firstDone, againDone, anotherDone]);
      expect(service.publishedProjects.length).toBe(before + 2);
      expect(again.last()).toEqual(first.last());
      expect(first.last()).toMatchObject({ status: 'done' });
      expect(another.last()).not.toEqual(first.last());
      // Once it has ended, the project can be shared again.
      await opening().publish(saved.id, fields);
      expect(service.publishedProjects.length).toBe(before + 3);
    } finally {
      release();
    }
  });
});

// The stand-in refuses a malformed upload, so the headers above were checked on arrival.
it('the stand-in refuses a project upload without its headers', async () => {
  const service = new StandInService();
  const origin = await service.start();
  try {
    const token = service.issueToken().token;
    const response = await fetch(`${origin}/api/v1/projects`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'text/plain' },
      body: 'x',
    });
    expect((await readNetworkError(response)).message).toBe('Malformed project upload.');
  } finally {
    await service.stop();
  }
});
