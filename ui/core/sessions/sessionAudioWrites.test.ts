// Session audio written a piece at a time (through a worker where there is one): each piece
// whole or not at all, the record only after its audio, a prune never taking audio a save is
// still writing, and the page taking over when the worker is gone.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { openDB } from 'idb';
import { DB_NAME, partsOf, writeAudioItem } from './audioRecords';
import { setSessionAudioWorkerFactory, type AudioWriteRequest } from './audioWriter';
import {
  getSessionAudio,
  openSessionDb,
  pruneSessionAudio,
  resetSessionStoreForTests,
  saveSessionWithAudio,
  type RecoverableSession,
  type SessionAudioItem,
} from './sessionStore';

const session = (id: string): RecoverableSession => ({
  metadata: { id, type: 'multisample', createdAt: 1, updatedAt: 1, lastAction: '', itemCount: 1 },
  state: {},
});

/** Audio of `pieces` fresh pieces (the header first), as the editor yields it. */
const item = (key: string, pieces = 3, yielded: Float32Array[] = []): SessionAudioItem => ({
  key,
  parts: function* () {
    yield { pieces };
    for (let p = 0; p < pieces; p++) {
      const piece = Float32Array.from({ length: 8 }, (_, i) => p + i / 8);
      yielded.push(piece);
      yield piece;
    }
  },
});

interface StandIn {
  requests: AudioWriteRequest[];
  /** Runs inside the stand-in after its write, before it answers. */
  afterWrite?: () => Promise<unknown>;
  /** The stand-in fails as a worker whose script never loads. */
  broken?: boolean;
}

/** A worker stand-in on this thread: it takes the parts over as a worker does and writes them. */
function standIn(state: StandIn) {
  setSessionAudioWorkerFactory(() => {
    const worker = {
      onmessage: null as ((e: { data: unknown }) => void) | null,
      onerror: null as ((e: { message: string }) => void) | null,
      onmessageerror: null,
      terminate() {},
      postMessage(message: AudioWriteRequest, transfer: ArrayBuffer[]) {
        if (state.broken) {
          setTimeout(() => worker.onerror?.({ message: 'no script' }), 0);
          return;
        }
        const request = structuredClone(message, { transfer });
        state.requests.push(request);
        void (async () => {
          const db = await openDB(DB_NAME);
          try {
            const written = await writeAudioItem(db, request.key, request.parts);
            await state.afterWrite?.();
            worker.onmessage?.({ data: { id: request.id, written } });
          } catch (error) {
            worker.onmessage?.({ data: { id: request.id, error: String(error) } });
          } finally {
            db.close();
          }
        })();
      },
    };
    return worker as unknown as Worker;
  });
}

const storedSessions = async () => (await openSessionDb()).getAllKeys('sessions');
const storedParts = async (key: string) =>
  (await openSessionDb()).count('sessionAudio', partsOf(key));

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
  await openSessionDb();
});
afterEach(() => setSessionAudioWorkerFactory(null));

describe('session audio through a worker', () => {
  it('hands each new piece over once, without a copy, and stores the record after it', async () => {
    const state: StandIn = { requests: [] };
    standIn(state);
    const yielded: Float32Array[] = [];
    const audio = [item('a', 3, yielded), item('b', 2, yielded)];
    expect(await saveSessionWithAudio(session('s1'), audio)).toBe(2);
    // Taken over: the page's pieces are left empty.
    expect(yielded.map((p) => p.length)).toEqual([0, 0, 0, 0, 0]);
    expect(state.requests.map((r) => [r.key, r.parts.length])).toEqual([
      ['a', 4],
      ['b', 3],
    ]);
    expect(await storedParts('a')).toBe(4);
    expect((await getSessionAudio('b'))?.[2]).toEqual(
      Float32Array.from({ length: 8 }, (_, i) => 1 + i / 8),
    );
    expect(await storedSessions()).toEqual(['s1']);
    // Stored audio is not handed over again; a new piece is.
    expect(await saveSessionWithAudio(session('s1'), [...audio, item('c')])).toBe(1);
    expect(state.requests.map((r) => r.key)).toEqual(['a', 'b', 'c']);
  });

  it('keeps audio a save is writing through a prune, and the record lands with it', async () => {
    const state: StandIn = { requests: [], afterWrite: () => pruneSessionAudio() };
    standIn(state);
    expect(await saveSessionWithAudio(session('s1'), [item('a'), item('b')])).toBe(2);
    expect([await storedParts('a'), await storedParts('b')]).toEqual([4, 4]);
    expect(await storedSessions()).toEqual(['s1']);
    // Once the save is over, audio no session names goes.
    await saveSessionWithAudio(session('s1'), [item('b')]);
    expect(await pruneSessionAudio()).toBe(1);
    expect([await storedParts('a'), await storedParts('b')]).toEqual([0, 4]);
  });

  it('fails the save, with no record, when a piece cannot be stored', async () => {
    const state: StandIn = { requests: [] };
    standIn(state);
    const unstorable: SessionAudioItem = {
      key: 'x',
      parts: function* () {
        yield { pieces: 1 };
        yield new Float32Array(4);
        yield { cannot: Symbol('be cloned') };
      },
    };
    await expect(saveSessionWithAudio(session('s1'), [item('a'), unstorable])).rejects.toThrow();
    expect(await storedSessions()).toEqual([]);
    // The piece that failed left nothing behind; the one before it is whole.
    expect([await storedParts('a'), await storedParts('x')]).toEqual([4, 0]);
  });

  it('writes on the page when the worker is gone, and keeps writing there', async () => {
    const state: StandIn = { requests: [], broken: true };
    standIn(state);
    expect(await saveSessionWithAudio(session('s1'), [item('a')])).toBe(1);
    state.broken = false;
    expect(await saveSessionWithAudio(session('s1'), [item('a'), item('b')])).toBe(1);
    expect(state.requests).toEqual([]);
    expect([await storedParts('a'), await storedParts('b')]).toEqual([4, 4]);
    expect(await storedSessions()).toEqual(['s1']);
  });
});
