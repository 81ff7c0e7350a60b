import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { NetworkClient } from '../networkClient';
import { StandInService } from '../testing/standInService';
import { type PatchPublishState, publishPatch } from './patchPublish';
import { type PublishForm, isPublishFormValid, parseTags } from './sharingModel';

const service = new StandInService();
let origin = '';
beforeAll(async () => {
  origin = await service.start();
});
afterAll(() => service.stop());

const FORM: PublishForm = {
  title: '  Dusty keys ',
  description: ' Warm electric piano, four zones. ',
  deviceId: 'ep-40',
  typeId: 'multisample',
  licenceId: 'cc0',
  genreIds: ['house'],
  tags: parseTags(' keys, , lofi ,'),
};
const WAV = new Uint8Array([82, 73, 70, 70, 0, 0, 0, 0, 87, 65, 86, 69]);

function run(
  options: {
    signedIn?: boolean;
    rendered?: { wavData: Uint8Array; sampleName?: string } | null;
  } = {},
) {
  const states: PatchPublishState[] = [];
  const events: string[] = [];
  let refreshed = 0;
  const token = service.issueToken().token;
  const done = publishPatch(FORM, {
    authState: () => ({
      status: options.signedIn === false ? 'signed-out' : 'signed-in',
      me: null,
      error: null,
    }),
    ensureFreshToken: async () => void refreshed++,
    client: () =>
      new NetworkClient(
        { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
        undefined,
        () => token,
      ),
    render: async () =>
      options.rendered === undefined
        ? { wavData: WAV, sampleName: 'Dusty keys/v2' }
        : options.rendered,
    track: (name) => events.push(name),
    onState: (s) => states.push(s),
    address: () => 'stand-in',
  });
  return done.then(() => ({
    states,
    events,
    refreshed: () => refreshed,
    last: states[states.length - 1],
  }));
}

describe('publishing a patch', () => {
  it('sends the rendered WAV with the form as metadata, keys in order', async () => {
    const r = await run();
    expect(r.last).toEqual({ kind: 'done', slug: 'published-1', held: false });
    expect(r.refreshed()).toBe(1);
    const sent = service.published[0];
    expect(Object.keys(JSON.parse(sent.rawMeta))).toEqual([
      'title',
      'description',
      'typeId',
      'deviceId',
      'licenceId',
      'genreIds',
      'tags',
      'bpm',
      'musicalKey',
      'sourceApp',
    ]);
    expect(sent.meta).toMatchObject({
      title: 'Dusty keys',
      description: 'Warm electric piano, four zones.',
      tags: ['keys', 'lofi'],
      bpm: null,
      musicalKey: null,
      sourceApp: 'tamblewick',
    });
    expect([sent.filename, sent.contentType]).toEqual(['Dusty keys_v2.wav', 'audio/wav']);
    expect([...sent.bytes]).toEqual([...WAV]);
    expect(r.events).toEqual(['velloran_publish_start', 'velloran_publish_success']);
  });

  it('reports a held publish and the refusals', async () => {
    service.holdPublishes = true;
    expect((await run()).last).toEqual({ kind: 'done', slug: 'published-2', held: true });
    service.holdPublishes = false;
    expect((await run({ signedIn: false })).last).toEqual({
      kind: 'error',
      message: 'Please sign in to publish.',
    });
    expect((await run({ rendered: null })).last).toEqual({
      kind: 'error',
      message: 'There is no patch loaded to publish.',
    });
    expect((await run({ rendered: { wavData: new Uint8Array() } })).last).toEqual({
      kind: 'error',
      message: 'There is no patch loaded to publish.',
    });
    service.script('/api/v1/items', {
      status: 413,
      body: '{"error":"too_large","message":"That patch is too large."}',
    });
    const refused = await run();
    expect(refused.last).toEqual({ kind: 'error', message: 'That patch is too large.' });
    expect(refused.events.at(-1)).toBe('velloran_publish_fail');
  });

  it.each([
    [{}, true],
    [{ title: ' ab ' }, false],
    [{ description: 'too short' }, false],
    [{ tags: parseTags(' , , x') }, true],
    [{ tags: parseTags(' , ') }, false],
    [{ typeId: '' }, false],
    [{ licenceId: '' }, false],
  ])('form %j is valid: %s', (change, valid) => {
    expect(isPublishFormValid({ ...FORM, ...change })).toBe(valid);
  });
});
