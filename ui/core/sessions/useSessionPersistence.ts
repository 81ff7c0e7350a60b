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
  saveSession,
  type RecoverableSession,
  type SessionType,
} from './sessionStore';

export interface SessionPersistenceOptions {
  type: SessionType;
  enabled?: boolean;
  onSave?: (id: string) => void;
  onError?: (error: unknown) => void;
}

export interface SessionPersistence {
  saveCurrentSession(
    state: Record<string, unknown>,
    itemCount: number,
    lastAction: string,
  ): Promise<void>;
  getMostRecent(): Promise<RecoverableSession | null>;
  removeSession(id: string): Promise<void>;
  isAutoSaveActive: boolean;
}

// The logic of the hook without React, so that it can be driven directly.
export function createSessionPersistence(
  options: () => SessionPersistenceOptions,
): Omit<SessionPersistence, 'isAutoSaveActive'> {
  let sessionId: string | null = null;
  return {
    async saveCurrentSession(state, itemCount, lastAction) {
      const { type, enabled = true, onSave, onError } = options();
      if (!enabled) return;
      try {
        const metadata = createSessionMetadata(type, itemCount, lastAction);
        sessionId ??= metadata.id;
        metadata.id = sessionId;
        await saveSession({ metadata, state: buildSessionState(type, state) });
        onSave?.(sessionId);
      } catch (error) {
        console.error('[useSessionPersistence] Error saving session:', error);
        onError?.(error);
      }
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
    (state, itemCount, lastAction) => logic.saveCurrentSession(state, itemCount, lastAction),
    [logic],
  );
  const getMostRecent = useCallback(() => logic.getMostRecent(), [logic]);
  const removeSession = useCallback((id: string) => logic.removeSession(id), [logic]);
  return { saveCurrentSession, getMostRecent, removeSession, isAutoSaveActive: enabled };
}
