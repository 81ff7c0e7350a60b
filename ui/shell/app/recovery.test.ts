import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import * as z from 'zod';
import {
  deleteSession,
  openSessionDb,
  resetSessionStoreForTests,
  saveSession,
  type RecoverableSession,
  type SessionType,
} from '../../core/sessions/sessionStore';
import { SessionRestoreError, type SessionFinding } from '../../core/sessions/sessionRecord';
import { createSessionPersistence } from '../../core/sessions/useSessionPersistence';
import type { RecoverableTool } from '../../core/registry';
import { discardSessions, findRecoverableSessions, recoverSessions } from './recovery';

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
});

const stateSchema = z.object({ files: z.array(z.string()) });

// A tool as the sample editor, batch processor and auto-sampler plug in: its own hook's window.
function tool(
  type: SessionType,
  recovered: RecoverableSession[] = [],
  restore?: (s: RecoverableSession) => void,
): RecoverableTool {
  const persistence = createSessionPersistence(() => ({ type, stateSchema }));
  return {
    checkForRecoverableSession: () => persistence.getMostRecent(),
    recoverSession: (s) => {
      restore?.(s);
      recovered.push(s);
    },
  };
}

async function store(type: SessionType, id: string, state: unknown = { files: ['a', 'b'] }) {
  await saveSession({
    metadata: { id, type, createdAt: 0, updatedAt: 0, lastAction: '', itemCount: 2 },
    state,
  });
}

/** Finds every tool's session and recovers those named, as the offer's button does. */
async function recoverChosen(tools: Partial<Record<SessionType, RecoverableTool>>, ids: string[]) {
  const found = await findRecoverableSessions(tools);
  const navigate = vi.fn();
  const outcome = await recoverSessions(found, new Set(ids), { tools, navigate, deleteSession });
  return { outcome, navigate };
}

const storedIds = async () =>
  ((await (await openSessionDb()).getAllKeys('sessions')) as string[]).sort();
const idOf = (f: SessionFinding) => (f.ok ? f.session.metadata.id : f.damaged.id);

describe('the start-up recovery offer', () => {
  it("offers every tool's saved work at one start, in order, the damaged named", async () => {
    await store('batch_processor', 'b');
    await store('multisample', 'm', { files: [7] });
    await store('autosampler', 'a');
    const found = await findRecoverableSessions({
      autosampler: tool('autosampler'),
      multisample: tool('multisample'),
      batch_processor: tool('batch_processor'),
    });
    expect(found.map((f) => [idOf(f), f.ok])).toEqual([
      ['a', true],
      ['m', false],
      ['b', true],
    ]);
    expect(!found[1].ok && found[1].damaged.reason).toBe(
      'The saved Sample Editor session is damaged: entry state.files[0] holds the number 7 where a text belongs.',
    );
  });

  it('asks no tool whose page is hidden, skips tools that fail, and finds nothing in an empty store', async () => {
    await store('batch_processor', 'b');
    await store('autosampler', 'a');
    const broken: RecoverableTool = {
      checkForRecoverableSession: () => Promise.reject(new Error('x')),
      recoverSession: vi.fn(),
    };
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const found = await findRecoverableSessions(
      {
        autosampler: tool('autosampler'),
        multisample: broken,
        batch_processor: tool('batch_processor'),
      },
      (path) => path === '/auto-sampler',
    );
    err.mockRestore();
    expect(found.map(idOf)).toEqual(['b']);
    await discardSessions(found, deleteSession);
    expect(await findRecoverableSessions({ batch_processor: tool('batch_processor') })).toEqual([]);
  });
});

describe('recovering', () => {
  it('restores the chosen sessions, opens the first one’s page, and deletes every session found', async () => {
    await store('autosampler', 'a');
    await store('multisample', 'm');
    await store('batch_processor', 'b');
    const recovered: RecoverableSession[] = [];
    const tools = {
      autosampler: tool('autosampler', recovered),
      multisample: tool('multisample', recovered),
      batch_processor: tool('batch_processor', recovered),
    };
    const { outcome, navigate } = await recoverChosen(tools, ['m', 'b']);
    expect(recovered.map((s) => s.metadata.id)).toEqual(['m', 'b']);
    expect(outcome).toEqual({ recovered, failed: [] });
    expect(navigate.mock.calls).toEqual([['/sample-editor']]);
    expect(await storedIds()).toEqual([]);
  });

  it('names a session found damaged while it is restored, and opens the next restored page', async () => {
    await store('multisample', 'm');
    await store('batch_processor', 'b');
    const recovered: RecoverableSession[] = [];
    const tools = {
      multisample: tool('multisample', recovered, () => {
        throw new SessionRestoreError(
          'multisample',
          'The audio of "Kick.wav" is no longer stored.',
        );
      }),
      batch_processor: tool('batch_processor', recovered),
    };
    const { outcome, navigate } = await recoverChosen(tools, ['m', 'b']);
    expect(outcome.failed).toEqual([
      { type: 'multisample', reason: 'The audio of "Kick.wav" is no longer stored.' },
    ]);
    expect(outcome.recovered.map((s) => s.metadata.id)).toEqual(['b']);
    expect(navigate.mock.calls).toEqual([['/batch-processor']]);
    expect(await storedIds()).toEqual([]);
  });
});
