// The import against the loopback stand-in serving the conversion fixtures: what is
// converted and asks first, what goes straight to the editor, and every refusal.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sampleEditorRoute } from '../../../core';
import { convertForImport } from '../../convert/importConversion';
import { fixture } from '../../convert/testing/fixtures';
import { StandInService } from '../testing/standInService';
import { type NetworkImportState, createNetworkImport } from './networkImport';

const service = new StandInService();
let origin = '';
beforeAll(async () => {
  origin = await service.start();
  service.items = [
    {
      id: 'sfz',
      slug: 'sfz-piano',
      title: 'Grand: piano / soft',
      bytes: fixture('sfz_piano.zip'),
      contentType: 'application/zip',
    },
    {
      id: 'kit',
      slug: 'op1-kit',
      title: 'OP-1 kit',
      bytes: fixture('op1_drum_mono.aif'),
      contentType: 'audio/aiff',
    },
    { id: 'wav', slug: 'plain', title: '', bytes: fixture('plain.wav'), contentType: 'audio/wav' },
    {
      id: 'bundle',
      slug: 'bundle',
      title: 'Bundle',
      bytes: fixture('wav_bundle.zip'),
      contentType: 'application/zip',
    },
    {
      id: 'empty',
      slug: 'empty',
      title: 'Empty',
      bytes: new Uint8Array(),
      contentType: 'audio/wav',
    },
  ];
});
// The editor is part of this build: an imported file opens it.
beforeAll(() => sampleEditorRoute.offer(() => null));
afterAll(async () => {
  sampleEditorRoute.offer(null);
  await service.stop();
});

function harness(editorAccepts = true, convert = convertForImport) {
  const states: NetworkImportState[] = [];
  const handed: File[] = [];
  const events: string[] = [];
  const visited: string[] = [];
  const controller = createNetworkImport({
    fetch: (url) => fetch(url),
    downloadUrl: (id) => `${origin}/api/v1/items/${id}/download`,
    convert: (bytes) => convert(bytes),
    handOff: async (file) => {
      handed.push(file);
      return editorAccepts;
    },
    navigate: (path) => visited.push(path),
    track: (name) => events.push(name),
    onState: (s) => states.push(s),
  });
  return { controller, states, handed, events, visited, last: () => states[states.length - 1] };
}

const item = (id: string) => {
  const found = service.items.find((i) => i.id === id)!;
  return { id, slug: found.slug, title: found.title };
};

describe('network import', () => {
  it('converts an SFZ instrument only after Import anyway', async () => {
    const h = harness();
    await h.controller.importItem(item('sfz'));
    const asked = h.last();
    expect(asked.kind).toBe('confirm');
    if (asked.kind !== 'confirm') return;
    expect(asked.loss.fidelity).not.toBe('full');
    expect(asked.loss.entries.length).toBeGreaterThan(0);
    expect(h.handed).toEqual([]);
    await h.controller.confirmImport();
    expect(h.handed.map((f) => [f.name, f.type])).toEqual([['Grand_piano_soft.wav', 'audio/wav']]);
    const head = new Uint8Array(await h.handed[0].arrayBuffer()).subarray(0, 12);
    expect(new TextDecoder().decode(head.subarray(0, 4))).toBe('RIFF');
    expect(h.visited).toEqual([sampleEditorRoute.path]);
    expect(h.events).toEqual([
      'velloran_import_start',
      'velloran_import_lossy_confirm',
      'velloran_import_success',
    ]);
    // The download carried no bearer token.
    expect(service.requests('/api/v1/items/sfz/download')[0].headers.authorization).toBeUndefined();
  });

  it('hands an OP-1 kit and a plain WAV over unchanged, named from the title', async () => {
    const h = harness();
    await h.controller.importItem(item('kit'));
    await h.controller.importItem(item('wav'));
    expect(h.handed.map((f) => [f.name, f.type])).toEqual([
      ['OP-1_kit.aif', 'audio/aiff'],
      ['patch.wav', 'audio/wav'],
    ]);
    expect(new Uint8Array(await h.handed[0].arrayBuffer())).toEqual(service.items[1].bytes);
    expect(h.states.some((s) => s.kind === 'confirm')).toBe(false);
  });

  it.each([
    ['bundle', undefined, 'This item is not an audio file the editor can import.'],
    ['empty', undefined, 'The download was empty.'],
    ['gone', undefined, 'This item is no longer available.'],
    ['wav', { status: 429, body: '' }, 'Too many requests. Please try again shortly.'],
    ['wav', { status: 500, body: '' }, 'Download failed (500).'],
    [
      'wav',
      { headers: { 'content-length': '26214401' }, holdBody: true },
      'That file is too large to import.',
    ],
    [
      'wav',
      { chunked: true, body: new Uint8Array(25 * 1024 * 1024 + 1) },
      'That file is too large to import.',
    ],
  ])('refuses %s %# with its text', async (id, scripted, message) => {
    if (scripted) service.script(`/api/v1/items/${id}/download`, scripted);
    const h = harness();
    await h.controller.importItem({ id, slug: id, title: id });
    expect(h.last()).toEqual({ kind: 'error', message });
    expect(h.events.at(-1)).toBe('velloran_import_fail');
    expect(h.handed).toEqual([]);
  });

  it('accepts exactly 25 MiB without a length, and reports an editor refusal', async () => {
    const body = new Uint8Array(25 * 1024 * 1024);
    body.set(new TextEncoder().encode('RIFF\0\0\0\0WAVE'));
    service.script('/api/v1/items/wav/download', {
      chunked: true,
      body,
      headers: { 'content-type': 'audio/wav' },
    });
    // The conversion's own checks are not the point here: a plain file passes through.
    const h = harness(false, async () => ({ kind: 'passthrough' }));
    await h.controller.importItem(item('wav'));
    expect(h.handed[0].size).toBe(25 * 1024 * 1024);
    expect(h.last()).toEqual({ kind: 'error', message: 'The editor could not load this file.' });
  });

  it('a reset during the download leaves the late download without effect', async () => {
    service.script('/api/v1/items/kit/download', {
      headers: { 'content-length': '100' },
      holdBody: true,
    });
    const h = harness();
    const running = h.controller.importItem(item('kit'));
    await service.whenRequested('/api/v1/items/kit/download', 2);
    h.controller.reset();
    await h.controller.importItem(item('wav'));
    expect(h.handed.map((f) => f.name)).toEqual(['patch.wav']);
    expect(h.last()).toEqual({ kind: 'idle' });
    void running;
  });
});
