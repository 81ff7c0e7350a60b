// The editor's recoverable session: written once typing pauses, audio only when it changed,
// and every sample's audio back after a reload.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SerialisedAudioBuffer } from '../../audio';
import {
  getMostRecentSession,
  resetSessionStoreForTests,
  SessionRestoreError,
  type RecoverableSession,
} from '../../core';
import { MultisampleProvider, SESSION_SAVE_DELAY_MS, useMultisample } from './MultisampleProvider';
import { loadAction } from './testFixtures';

// Each save through the real store, with the number of audio records it wrote.
const saved = vi.hoisted(() => ({ sessions: [] as RecoverableSession[], written: [] as number[] }));
vi.mock(import('../../core/sessions/sessionStore'), async (original) => {
  const real = await original();
  return {
    ...real,
    saveSessionWithAudio: async (session, audio) => {
      const written = await real.saveSessionWithAudio(session, audio);
      saved.sessions.push(session as RecoverableSession);
      saved.written.push(written);
      return written;
    },
  };
});
// Restored audio becomes a plain buffer-like object: no audio context in this environment.
vi.mock(import('../../audio'), async (original) => ({
  ...(await original()),
  deserialiseAudioBuffer: async (stored: SerialisedAudioBuffer) => buffer(stored.channelData[0]),
}));

const probe: { api: ReturnType<typeof useMultisample> | null } = { api: null };
function Probe() {
  const api = useMultisample();
  useEffect(() => {
    probe.api = api;
  });
  return null;
}

function buffer(data: Float32Array): AudioBuffer {
  return {
    numberOfChannels: 1,
    length: data.length,
    sampleRate: 46875,
    duration: data.length / 46875,
    getChannelData: () => data,
  } as unknown as AudioBuffer;
}
const tone = (seed: number) => buffer(Float32Array.from({ length: 64 }, (_, i) => seed + i / 64));

const mount = () =>
  render(
    <MantineProvider>
      <MultisampleProvider>
        <Probe />
      </MultisampleProvider>
    </MantineProvider>,
  );
const dispatch = (action: Parameters<ReturnType<typeof useMultisample>['dispatch']>[0]) =>
  act(() => probe.api!.dispatch(action));
// Past the quiet time, then until the store has answered.
async function settle() {
  await act(async () => void vi.advanceTimersByTime(SESSION_SAVE_DELAY_MS));
  await vi.waitFor(async () => {
    await act(async () => new Promise((r) => setImmediate(r)));
    expect(saved.written.length).toBe(saved.sessions.length);
  });
  for (let i = 0; i < 20; i++) await act(async () => new Promise((r) => setImmediate(r)));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  saved.sessions = [];
  saved.written = [];
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await resetSessionStoreForTests();
  indexedDB.deleteDatabase('tamblewick-sessions');
});

describe('session saving', () => {
  it('writes once after a burst of name changes, with the last name', async () => {
    mount();
    dispatch(loadAction('a.wav', { audioBuffer: tone(0) }));
    expect(probe.api!.activeFiles.map((f) => f.isLoaded)).toEqual([true]);
    for (const name of ['K', 'Ki', 'Kic', 'Kick']) {
      dispatch({ type: 'SET_PRESET_NAME', payload: name });
      await act(async () => void vi.advanceTimersByTime(SESSION_SAVE_DELAY_MS / 4));
    }
    expect(saved.sessions).toHaveLength(0);
    await settle();
    expect(saved.sessions).toHaveLength(1);
    expect(JSON.stringify(saved.sessions[0].state.settings)).toContain('"presetName":"Kick"');
  });

  it('writes a change still inside its quiet time when the page goes', async () => {
    mount();
    dispatch(loadAction('a.wav', { audioBuffer: tone(0) }));
    await settle();
    dispatch({ type: 'SET_PRESET_NAME', payload: 'Last words' });
    expect(saved.sessions).toHaveLength(1);
    await act(async () => void window.dispatchEvent(new Event('pagehide')));
    await vi.waitFor(() => expect(saved.sessions).toHaveLength(2));
    expect(JSON.stringify(saved.sessions[1].state.settings)).toContain('"presetName":"Last words"');
    // nothing left pending: the quiet time passing writes nothing more
    await act(async () => void vi.advanceTimersByTime(SESSION_SAVE_DELAY_MS * 2));
    expect(saved.sessions).toHaveLength(2);
  });

  it('writes audio only for new buffers: renames and settings write the small record alone', async () => {
    mount();
    for (const [i, name] of ['a.wav', 'b.wav', 'c.wav'].entries())
      dispatch(loadAction(name, { audioBuffer: tone(i) }));
    await settle();
    dispatch({ type: 'SET_PRESET_NAME', payload: 'Strings' });
    await settle();
    dispatch({ type: 'UPDATE_FILE', payload: { index: 0, updates: { name: 'renamed.wav' } } });
    await settle();
    dispatch({ type: 'SET_BIT_DEPTH', payload: 24 });
    await settle();
    dispatch({ type: 'UPDATE_FILE', payload: { index: 1, updates: { audioBuffer: tone(9) } } });
    await settle();
    expect(saved.written).toEqual([3, 0, 0, 0, 1]);
    // The store holds only the audio the newest session refers to.
    const db = await new Promise<IDBDatabase>((resolve) => {
      const open = indexedDB.open('tamblewick-sessions');
      open.onsuccess = () => resolve(open.result);
    });
    const keys = await new Promise<IDBValidKey[]>((resolve) => {
      const request = db.transaction('sessionAudio').objectStore('sessionAudio').getAllKeys();
      request.onsuccess = () => resolve(request.result);
    });
    db.close();
    expect(new Set(keys.map((k) => (k as [string, number])[0])).size).toBe(3);
  });

  it('brings back every sample with its own audio after a reload', async () => {
    const view = mount();
    for (const [i, name] of ['a.wav', 'b.wav', 'c.wav'].entries())
      dispatch(loadAction(name, { audioBuffer: tone(i) }));
    dispatch({ type: 'SET_PRESET_NAME', payload: 'Keys' });
    await settle();
    const before = probe.api!.activeFiles.map((f) => [
      f.name,
      Array.from(f.audioBuffer!.getChannelData(0)),
    ]);
    view.unmount();
    await resetSessionStoreForTests();

    mount();
    const finding = await act(() => probe.api!.checkForRecoverableSession());
    if (!finding?.ok) throw new Error(`not offered whole: ${JSON.stringify(finding)}`);
    expect(finding.session.metadata.itemCount).toBe(3);
    await act(() => probe.api!.recoverSession(finding.session));
    const after = probe.api!.activeFiles;
    expect(after.map((f) => f.isLoaded)).toEqual([true, true, true]);
    expect(after.map((f) => [f.name, Array.from(f.audioBuffer!.getChannelData(0))])).toEqual(
      before,
    );
    expect(probe.api!.state.presetName).toBe('Keys');
  });

  it('says what a one-shot session holds: "1 sample loaded in Oneshot mode"', async () => {
    mount();
    dispatch({ type: 'SET_MODE', payload: 'single' });
    dispatch(loadAction('kick.wav', { audioBuffer: tone(0) }));
    await settle();
    const stored = (await getMostRecentSession('multisample')) as RecoverableSession;
    expect(stored.metadata).toMatchObject({
      itemCount: 1,
      lastAction: '1 sample loaded in Oneshot mode',
    });
  });

  it('offers a session whose audio is gone as damaged, naming the sample, and restores none of it', async () => {
    const view = mount();
    for (const [i, name] of ['a.wav', 'b.wav'].entries())
      dispatch(loadAction(name, { audioBuffer: tone(i) }));
    await settle();
    view.unmount();
    await resetSessionStoreForTests();
    const db = await new Promise<IDBDatabase>((resolve) => {
      const open = indexedDB.open('tamblewick-sessions');
      open.onsuccess = () => resolve(open.result);
    });
    const stored = await new Promise<RecoverableSession>((resolve) => {
      const request = db.transaction('sessions').objectStore('sessions').getAll();
      request.onsuccess = () => resolve(request.result[0] as RecoverableSession);
    });
    const key = (stored.state.files as { audioKey: string }[])[1].audioKey;
    await new Promise((resolve) => {
      const tx = db.transaction('sessionAudio', 'readwrite');
      tx.objectStore('sessionAudio').delete(IDBKeyRange.bound([key, 0], [key, Infinity]));
      tx.oncomplete = resolve;
    });
    db.close();
    await resetSessionStoreForTests();

    mount();
    const finding = await act(() => probe.api!.checkForRecoverableSession());
    expect(finding?.ok).toBe(false);
    expect(!finding?.ok && finding?.damaged.reason).toBe(
      `The saved Sample Editor session is damaged: entry state.files[1], field "audioKey" holds the key "${key}", whose audio is not stored where the key of stored audio belongs.`,
    );
    // a restore asked for anyway (the audio went between the offer and the click) restores nothing
    let failure: unknown = null;
    await act(() =>
      probe.api!.recoverSession(stored).catch((error: unknown) => {
        failure = error;
      }),
    );
    expect(failure).toBeInstanceOf(SessionRestoreError);
    expect((failure as Error).message).toContain('the audio of "b.wav" is no longer stored');
    expect(probe.api!.activeFiles).toEqual([]);
  });

  it('removes the saved session when every sample is cleared away, and saves anew on undo', async () => {
    mount();
    dispatch(loadAction('a.wav', { audioBuffer: tone(0) }));
    await settle();
    expect(await getMostRecentSession('multisample')).not.toBeNull();
    dispatch({ type: 'CLEAR_ALL_FILES' });
    await settle();
    await vi.waitFor(async () => expect(await getMostRecentSession('multisample')).toBeNull());
    await act(async () => probe.api!.undo());
    await settle();
    await vi.waitFor(async () => expect(await getMostRecentSession('multisample')).not.toBeNull());
  });
});
