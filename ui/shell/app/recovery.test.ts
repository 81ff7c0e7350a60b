import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import {
  deleteSession,
  getMostRecentSession,
  resetSessionStoreForTests,
  saveSession,
  type RecoverableSession,
  type SessionType,
} from '../../core/sessions/sessionStore';
import { createSessionPersistence } from '../../core/sessions/useSessionPersistence';
import type { RecoverableTool } from '../../core/registry';
import { findRecoverableSession, recoverSession } from './recovery';

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
});

// A tool as the sample editor, batch processor and auto-sampler plug in: its own hook's window.
function tool(type: SessionType, recovered: RecoverableSession[] = []): RecoverableTool {
  const persistence = createSessionPersistence(() => ({ type }));
  return {
    checkForRecoverableSession: () => persistence.getMostRecent(),
    recoverSession: (s) => void recovered.push(s),
  };
}

async function store(type: SessionType, id: string) {
  await saveSession({
    metadata: { id, type, createdAt: 0, updatedAt: 0, lastAction: '', itemCount: 2 },
    state: {},
  });
}

describe('the start-up recovery offer', () => {
  it('offers only the auto-sampler session when all three tools have one; Start Fresh deletes only it', async () => {
    await store('batch_processor', 'b');
    await store('multisample', 'm');
    await store('autosampler', 'a');
    const tools = {
      autosampler: tool('autosampler'),
      multisample: tool('multisample'),
      batch_processor: tool('batch_processor'),
    };
    const offered = await findRecoverableSession(tools);
    expect(offered?.metadata.id).toBe('a');
    await deleteSession(offered!.metadata.id);
    expect(await getMostRecentSession('autosampler')).toBeNull();
    expect((await getMostRecentSession('multisample'))?.metadata.id).toBe('m');
  });

  it('skips tools that are absent or fail, and offers nothing when none has a session', async () => {
    await store('batch_processor', 'b');
    const broken: RecoverableTool = {
      checkForRecoverableSession: () => Promise.reject(new Error('x')),
      recoverSession: vi.fn(),
    };
    expect(
      (
        await findRecoverableSession({
          autosampler: broken,
          batch_processor: tool('batch_processor'),
        })
      )?.metadata.id,
    ).toBe('b');
    expect(await findRecoverableSession({ multisample: tool('multisample') })).toBeNull();
  });

  it.each([
    ['multisample', false, '/sample-editor', 1],
    ['batch_processor', false, '/batch-processor', 1],
    ['autosampler', false, '/auto-sampler', 1],
    ['autosampler', true, null, 0],
  ] as const)(
    'recovering a %s session (auto-sampler hidden: %s) opens %s and deletes the record',
    async (type, hidden, path, handed) => {
      await store(type, 'x');
      const recovered: RecoverableSession[] = [];
      const navigate = vi.fn();
      const session = (await getMostRecentSession(type))!;
      await recoverSession(session, {
        tools: { [type]: tool(type, recovered) },
        isHidden: (p) => hidden && p === '/auto-sampler',
        navigate,
        deleteSession,
      });
      expect(recovered).toHaveLength(handed);
      expect(navigate.mock.calls).toEqual(path ? [[path]] : []);
      expect(await getMostRecentSession(type)).toBeNull();
    },
  );
});
