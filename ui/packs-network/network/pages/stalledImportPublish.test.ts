// Import and publish against a hostile stand-in: a download that tells its progress, one that
// stalls or never starts, the user's Cancel, two presses of Publish at once, the dialog opened
// again while its patch is on its way, and a publish whose answer never comes back.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { sampleEditorRoute } from '../../../core';
import { fixture } from '../../convert/testing/fixtures';
import { STALL_SECONDS } from '../answerDeadline';
import { NetworkClient } from '../networkClient';
import { networkFetch } from '../networkFetch';
import { loopbackFetch } from '../../../host/testing/loopbackFetch';
import { StandInService } from '../testing/standInService';
import { type NetworkImportState, createNetworkImport } from './networkImport';
import {
  type PatchPublishState,
  lostAnswerText,
  publishPatch,
  singlePublish,
  underWayText,
} from './patchPublish';
import { convertForImport } from '../../convert/importConversion';
import type { PublishForm } from './sharingModel';

const service = new StandInService();
let origin = '';
const wav = fixture('plain.wav');
beforeAll(async () => {
  origin = await service.start();
  service.items = [{ id: 'w', slug: 'w', title: 'Plain', bytes: wav, contentType: 'audio/wav' }];
});
beforeAll(() => sampleEditorRoute.offer(() => null));
afterAll(() => {
  sampleEditorRoute.offer(null);
  return service.stop();
});
afterEach(() => vi.useRealTimers());

function importer() {
  const states: NetworkImportState[] = [];
  const handed: File[] = [];
  let told: (s: NetworkImportState) => void = () => undefined;
  const controller = createNetworkImport({
    fetch: (url, init) => loopbackFetch(url, init),
    downloadUrl: (id) => `${origin}/api/v1/items/${id}/download`,
    convert: (bytes) => convertForImport(bytes),
    handOff: async (file) => {
      handed.push(file);
      return true;
    },
    navigate: () => undefined,
    track: () => undefined,
    onState: (s) => {
      states.push(s);
      told(s);
    },
  });
  /** Settles at the first state from now on that `wanted` accepts. */
  const when = (wanted: (s: NetworkImportState) => boolean) =>
    new Promise<void>((resolve) => {
      told = (s) => wanted(s) && resolve();
    });
  return { controller, states, handed, when, last: () => states[states.length - 1] };
}

const ITEM = { id: 'w', slug: 'w', title: 'Plain' };

describe('a download', () => {
  it('tells how much came of how much, then hands the file over', async () => {
    const big = new Uint8Array(1024 * 1024 + 44);
    big.set(wav.subarray(0, 44));
    service.script('/api/v1/items/w/download', {
      chunked: true,
      headers: { 'content-type': 'audio/wav', 'content-length': String(big.length) },
      body: big,
    });
    const run = importer();
    await run.controller.importItem(ITEM);
    const progress = run.states.filter((s) => s.kind === 'importing' && s.received !== undefined);
    expect(progress.length).toBeGreaterThan(2);
    expect(progress.every((s) => s.kind === 'importing' && s.total === big.length)).toBe(true);
    const received = progress.map((s) => (s.kind === 'importing' ? s.received! : -1));
    expect(received).toEqual([...received].sort((a, b) => a - b));
    expect(run.last()).toEqual({ kind: 'idle' });
    expect(run.handed).toHaveLength(1);
  });

  it(`fails when nothing comes for ${STALL_SECONDS} seconds`, async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    service.script('/api/v1/items/w/download', {
      holdBody: true,
      headers: { 'content-type': 'audio/wav' },
    });
    const run = importer();
    const started = run.when((s) => s.kind === 'importing' && s.received === 0);
    const done = run.controller.importItem(ITEM);
    await started;
    vi.advanceTimersByTime(STALL_SECONDS * 1000 - 1);
    expect(run.last().kind).toBe('importing');
    vi.advanceTimersByTime(1);
    await done;
    expect(run.last()).toEqual({
      kind: 'error',
      message: `The download stalled: nothing came for ${STALL_SECONDS} seconds. Try again.`,
    });
    expect(run.handed).toEqual([]);
  });

  it('Cancel stops a download that never started and closes its request', async () => {
    service.script('/api/v1/items/w/download', { holdAll: true });
    const asked = service.requests('/api/v1/items/w/download').length;
    const closed = service.closedHeld;
    const run = importer();
    const done = run.controller.importItem(ITEM);
    await service.whenRequested('/api/v1/items/w/download', asked + 1);
    run.controller.reset();
    await done;
    expect(run.last()).toEqual({ kind: 'idle' });
    await service.whenHeldClosed(closed + 1);
    expect(run.handed).toEqual([]);
  });
});

const FORM: PublishForm = {
  title: 'Tape drums',
  description: 'Eight hits from tape.',
  deviceId: 'ep-133',
  typeId: 'sample',
  licenceId: 'cc0',
  genreIds: [],
  tags: ['drums'],
};

function publisher() {
  const states: PatchPublishState[] = [];
  const token = service.issueToken().token;
  const publish = singlePublish((form: PublishForm) =>
    publishPatch(form, {
      authState: () => ({ status: 'signed-in', me: null, error: null }),
      ensureFreshToken: async () => undefined,
      client: () =>
        new NetworkClient(
          { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
          networkFetch,
          () => token,
        ),
      render: async () => ({ wavData: wav }),
      track: () => undefined,
      onState: (s) => states.push(s),
      address: () => 'stand-in.example',
    }),
  );
  return { publish, states, last: () => states[states.length - 1] };
}

describe('publishing', () => {
  it('two presses at once publish once', async () => {
    const before = service.published.length;
    const run = publisher();
    const first = run.publish(FORM);
    const second = run.publish(FORM);
    expect(second).toBe(first);
    await Promise.all([first, second]);
    expect(service.published.length).toBe(before + 1);
    // Once it has ended, the next press publishes again.
    await run.publish(FORM);
    expect(service.published.length).toBe(before + 2);
  });

  it('a publish whose answer is lost says it may be there already', async () => {
    const before = service.published.length;
    service.dropPublishAnswers = true;
    try {
      const run = publisher();
      await run.publish(FORM);
      expect(service.published.length).toBe(before + 1);
      expect(run.last()).toEqual({ kind: 'error', message: lostAnswerText('stand-in.example') });
    } finally {
      service.dropPublishAnswers = false;
    }
  });

  // Each opening of the dialog publishes on its own; the client (one per app) is shared.
  function opening(client: NetworkClient, patch: Uint8Array) {
    const states: PatchPublishState[] = [];
    let told: (s: PatchPublishState) => void = () => undefined;
    const publish = () =>
      publishPatch(FORM, {
        authState: () => ({ status: 'signed-in', me: null, error: null }),
        ensureFreshToken: async () => undefined,
        client: () => client,
        render: async () => ({ wavData: patch }),
        track: () => undefined,
        onState: (s) => {
          states.push(s);
          told(s);
        },
        address: () => 'stand-in.example',
      });
    /** Settles at the first state from now on that `wanted` accepts. */
    const when = (wanted: (s: PatchPublishState) => boolean) =>
      new Promise<void>((resolve) => {
        told = (s) => wanted(s) && resolve();
      });
    return { publish, states, when, last: () => states[states.length - 1] };
  }

  // The app's one sharing client, signed in.
  const signedInClient = () => {
    const token = service.issueToken().token;
    return new NetworkClient(
      { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
      networkFetch,
      () => token,
    );
  };

  /**
   * Publishes `wav` from one opening and, once the service has it (its answer kept back),
   * from a second opening; settles when the second has joined the first.
   */
  async function publishedTwice(client: NetworkClient) {
    const posts = service.requests('/api/v1/items').length;
    const first = opening(client, wav);
    const firstDone = first.publish();
    await service.whenRequested('/api/v1/items', posts + 1);
    const again = opening(client, wav);
    const joined = again.when((s) => s.kind === 'publishing' && s.underWay === true);
    const againDone = again.publish();
    await joined;
    return { first, again, posts, done: Promise.all([firstDone, againDone]) };
  }

  it('the same patch while it is on its way is not sent again, and shows how it ends', async () => {
    const client = signedInClient();
    const other = wav.slice();
    other[other.length - 1] ^= 0xff;
    const release = service.holdPublishAnswers();
    try {
      const before = service.published.length;
      // The dialog opened again, for the same patch and then for another one.
      const { first, again, posts, done } = await publishedTwice(client);
      const another = opening(client, other);
      const anotherDone = another.publish();
      await service.whenRequested('/api/v1/items', posts + 2);
      expect(underWayText('stand-in.example')).toBe(
        'This patch is already being published to stand-in.example, so it was not sent again. How that publish ends shows here.',
      );
      release();
      await Promise.all([done, anotherDone]);
      expect(service.published.length).toBe(before + 2);
      expect(again.last()).toEqual(first.last());
      expect(first.last()).toMatchObject({ kind: 'done' });
      expect(another.last()).toMatchObject({ kind: 'done' });
      expect(another.last()).not.toEqual(first.last());
      // Once it has ended, the same patch can be published again.
      await opening(client, wav).publish();
      expect(service.published.length).toBe(before + 3);
    } finally {
      release();
    }
  });

  it('a joined publish whose answer is lost says so too', async () => {
    const release = service.holdPublishAnswers();
    service.dropPublishAnswers = true;
    try {
      const before = service.published.length;
      const { first, again, done } = await publishedTwice(signedInClient());
      release();
      await done;
      expect(service.published.length).toBe(before + 1);
      for (const run of [first, again])
        expect(run.last()).toEqual({ kind: 'error', message: lostAnswerText('stand-in.example') });
    } finally {
      release();
      service.dropPublishAnswers = false;
    }
  });
});
