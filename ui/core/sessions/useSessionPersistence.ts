// The hook through which a tool keeps one recoverable snapshot of its unfinished work.
import { useCallback, useEffect, useState } from 'react';
import { useLatest } from '../useLatest';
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
  type RecoverableSession,
  type SessionAudioItem,
  type SessionType,
} from './sessionStore';

export interface SessionPersistenceOptions {
  type: SessionType;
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
  getMostRecent(): Promise<RecoverableSession | null>;
  removeSession(id: string): Promise<void>;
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
  return {
    saveCurrentSession(state, itemCount, lastAction, audio) {
      const run = saving.then(() => save(state, itemCount, lastAction, audio));
      saving = run;
      return run;
    },
    async getMostRecent() {
      const { type, onError } = options();
      try {
        const now = Date.now();
        const session = await getMostRecentSession(type, {
          updatedAfter: now - SESSION_RECOVERY_WINDOW_MS,
        });
        return session && now - session.metadata.updatedAt < SESSION_RECOVERY_WINDOW_MS
          ? session
          : null;
      } catch (error) {
        console.error('[useSessionPersistence] Error getting recent session:', error);
        onError?.(error);
        return null;
      }
    },
    async removeSession(id) {
      try {
        await deleteSession(id);
        if (id === sessionId) sessionId = null;
      } catch (error) {
        console.error('[useSessionPersistence] Error removing session:', error);
        options().onError?.(error);
      }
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
  return { saveCurrentSession, getMostRecent, removeSession, isAutoSaveActive: enabled };
}
