// Import and publish against a hostile stand-in: a download that tells its progress, one that
// stalls or never starts, the user's Cancel, two presses of Publish at once and a publish
// whose answer never comes back.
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
});
