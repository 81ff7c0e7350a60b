// The hook through which a tool keeps one recoverable snapshot of its unfinished work.
import { useCallback, useEffect, useState } from 'react';
import type * as z from 'zod';
import { useLatest } from '../state/useLatest';
import { readSavedSession, type SessionFinding } from './sessionRecord';
import { buildSessionState } from './sessionState';
import {
  SESSION_RECOVERY_WINDOW_MS,
  cleanupOldSessions,
  createSessionMetadata,
  deleteSession,
  getMostRecentSession,
  pruneSessionAudio,
  saveSession,
  saveSessionWithAudio,
  type SessionAudioItem,
  type SessionType,
} from './sessionStore';

export interface SessionPersistenceOptions {
  type: SessionType;
  /** The schema of the tool's saved state: a stored session is read back through it. */
  stateSchema: z.ZodType;
  enabled?: boolean;
  onSave?: (id: string) => void;
  onError?: (error: unknown) => void;
}

export interface SessionPersistence {
  /**
   * Saves after any save still running. With `audio`, the audio records not stored yet are
   * written with the session and those no session refers to any more are removed; answers
   * how many audio records were written (null when nothing was saved).
   */
  saveCurrentSession(
    state: Record<string, unknown>,
    itemCount: number,
    lastAction: string,
    audio?: readonly SessionAudioItem[],
  ): Promise<number | null>;
  /**
   * The newest session of the hook's type saved within the recovery window, read through the
   * tool's schema: whole, or named as damaged. Null when there is none.
   */
  getMostRecent(): Promise<SessionFinding | null>;
  removeSession(id: string): Promise<void>;
  /**
   * Removes what this hook saved (the work was cleared away), after any save still running, so
   * no save in flight brings it back; the next save starts a new session.
   */
  removeCurrentSession(): Promise<void>;
  isAutoSaveActive: boolean;
}

// The logic of the hook without React, so that it can be driven directly.
export function createSessionPersistence(
  options: () => SessionPersistenceOptions,
): Omit<SessionPersistence, 'isAutoSaveActive'> {
  let sessionId: string | null = null;
  // Saves run one at a time, so a slow one never prunes audio a newer one has just written.
  let saving: Promise<unknown> = Promise.resolve();
  const save = async (
    state: Record<string, unknown>,
    itemCount: number,
    lastAction: string,
    audio: readonly SessionAudioItem[] | undefined,
  ): Promise<number | null> => {
    const { type, enabled = true, onSave, onError } = options();
    if (!enabled) return null;
    try {
      const metadata = createSessionMetadata(type, itemCount, lastAction);
      sessionId ??= metadata.id;
      metadata.id = sessionId;
      const session = { metadata, state: buildSessionState(type, state) };
      let written = 0;
      if (audio) {
        written = await saveSessionWithAudio(session, audio);
        await pruneSessionAudio();
      } else await saveSession(session);
      onSave?.(sessionId);
      return written;
    } catch (error) {
      console.error('[useSessionPersistence] Error saving session:', error);
      onError?.(error);
      return null;
    }
  };
  const remove = async (id: string) => {
    try {
      await deleteSession(id);
      if (id === sessionId) sessionId = null;
    } catch (error) {
      console.error('[useSessionPersistence] Error removing session:', error);
      options().onError?.(error);
    }
  };
  return {
    saveCurrentSession(state, itemCount, lastAction, audio) {
      const run = saving.then(() => save(state, itemCount, lastAction, audio));
      saving = run;
      return run;
    },
    async getMostRecent() {
      const { type, stateSchema, onError } = options();
      try {
        const now = Date.now();
        const raw = await getMostRecentSession(type, {
          updatedAfter: now - SESSION_RECOVERY_WINDOW_MS,
        });
        if (raw === null) return null;
        const finding = readSavedSession(type, stateSchema, raw);
        const updatedAt = finding.ok
          ? finding.session.metadata.updatedAt
          : finding.damaged.updatedAt;
        // the index found it inside the window; a record without a time is named, not hidden
        return updatedAt === null || now - updatedAt < SESSION_RECOVERY_WINDOW_MS ? finding : null;
      } catch (error) {
        console.error('[useSessionPersistence] Error getting recent session:', error);
        onError?.(error);
        return null;
      }
    },
    removeSession: (id) => remove(id),
    removeCurrentSession() {
      const run = saving.then(() => (sessionId ? remove(sessionId) : undefined));
      saving = run;
      return run;
    },
  };
}

export function useSessionPersistence(options: SessionPersistenceOptions): SessionPersistence {
  const latest = useLatest(options);
  const [logic] = useState(() => createSessionPersistence(() => latest.current));
  const enabled = options.enabled ?? true;

  useEffect(() => {
    if (!enabled) return;
    cleanupOldSessions().catch((error) =>
      console.error('[useSessionPersistence] Error cleaning up old sessions:', error),
    );
    // Only once at mount: later toggles of `enabled` do not repeat the clean-up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const saveCurrentSession = useCallback<SessionPersistence['saveCurrentSession']>(
    (state, itemCount, lastAction, audio) =>
      logic.saveCurrentSession(state, itemCount, lastAction, audio),
    [logic],
  );
  const getMostRecent = useCallback(() => logic.getMostRecent(), [logic]);
  const removeSession = useCallback((id: string) => logic.removeSession(id), [logic]);
  const removeCurrentSession = useCallback(() => logic.removeCurrentSession(), [logic]);
  return {
    saveCurrentSession,
    getMostRecent,
    removeSession,
    removeCurrentSession,
    isAutoSaveActive: enabled,
  };
}
