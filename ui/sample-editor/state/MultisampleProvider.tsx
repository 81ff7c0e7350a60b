// Owns the editor's document for the whole run: undo history, the undo keys, editor
// defaults at start, and the recoverable session.
import {
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useDebouncedCallback } from '@mantine/hooks';
import { deserialiseAudioBuffer } from '../../audio';
import {
  getSessionAudio,
  loadEditorDefaults,
  registerRecoverableTool,
  useLatest,
  useSessionPersistence,
  type RecoverableSession,
  type SessionFinding,
} from '../../core';
import { createInitialState } from './initialState';
import { type ZoneMap, type ZoneRange, useZoneMap } from '../zones/useZoneMap';
import { currentPlayMode } from './currentPlayMode';
import { useMultisampleLimits, type MultisampleLimits } from './useMultisampleLimits';
import { activeFilesOf, buildMultisampleSession, describeMultisampleSession } from './recovery';
import { rememberAudioKey } from './sessionAudio';
import { editorSessionStateSchema } from './sessionSchema';
import { findEditorSession, readEditorSession, summariseEditorSession } from './sessionRestore';
import { computeKitPadNotes } from './scales';
import {
  EditorSubscriptionContext,
  createEditorSubscription,
  useSubscribedSelector,
  type EditorSubscription,
} from './editorSubscription';
import type {
  EditorDefaults,
  MultisampleAction,
  MultisampleSessionState,
  MultisampleState,
} from './types';
import type { HistorySummary } from './undoHistory';
import { useUndoRedo } from './useUndoRedo';
import type { PlayMode } from '../../audio';

/** Quiet time after the last change before the session is written. */
export const SESSION_SAVE_DELAY_MS = 1000;

/** Pad numbers (from 1) in the order the pad grid reads them, top row first. */
const PAD_READING_ORDER = [10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3];

export interface MultisampleContextValue extends MultisampleLimits, HistorySummary {
  state: MultisampleState;
  dispatch(action: MultisampleAction): void;
  /** Runs `work` (which may dispatch many actions, also across awaits) as one undo step. */
  runAsUndoStep<T>(description: string, work: () => Promise<T> | T): Promise<T>;
  kitPadNotes: number[];
  /** Key zones of the samples that play from the keyboard, in root order. */
  zoneRanges: ZoneRange[];
  /** MIDI key → the sample it plays and its pitch offset. */
  zoneMap: ZoneMap;
  /** List position → the keys that play that sample. */
  fileToNotesMap: Map<number, Set<number>>;
  currentPlaymode: PlayMode;
  settings: {
    presetName: string;
    sampleRate: number;
    bitDepth: number;
    channels: number;
    pitchShiftOctaves: number;
    loopEnabled: boolean;
    normalize: boolean;
    normalizeLevel: number;
    tngeMetadata: MultisampleState['loadedTngeMetadata'];
  };
  undo(): void;
  redo(): void;
  recoverSession(session: RecoverableSession): Promise<void>;
  checkForRecoverableSession(): Promise<SessionFinding | null>;
}

const everything = (value: MultisampleContextValue) => value;
const same = (a: MultisampleContextValue, b: MultisampleContextValue) => a === b;

/**
 * The whole value: the caller renders on every change of the document. Through a
 * subscription, not a context value, so that a change does not make React walk the whole
 * screen looking for readers.
 */
export function useMultisample(): MultisampleContextValue {
  return useSubscribedSelector(everything, same);
}

/**
 * The part of the editor's value a view shows. Unlike `useMultisample`, the caller re-renders
 * only when what `select` returns changes (compared member by member), so views that do not
 * show the sample's name stay as they are while it is typed.
 */
export function useEditorSelector<T>(
  select: (value: MultisampleContextValue) => T,
  equal?: (a: T, b: T) => boolean,
): T {
  return useSubscribedSelector(select, equal);
}

const pickDispatch = (value: MultisampleContextValue) => value.dispatch;

/**
 * A function that reads the editor's value as it is now, for handlers that run later (a key
 * played, a preview started); calling the hook does not subscribe to any change.
 */
export function useEditorReader(): () => MultisampleContextValue {
  const subscription = useContext(
    EditorSubscriptionContext,
  ) as EditorSubscription<MultisampleContextValue> | null;
  if (!subscription) throw new Error('useMultisample must be used within MultisampleProvider');
  return subscription.read;
}

/** The editor's recording dispatch (the same function for the provider's whole life). */
export function useEditorDispatch(): MultisampleContextValue['dispatch'] {
  return useEditorSelector(pickDispatch);
}

export function MultisampleProvider({ children }: { children: ReactNode }) {
  // `send` is the reducer's own dispatch: the same function for the provider's whole life.
  const { state, history, send, dispatch, undo, redo, runAsUndoStep } =
    useUndoRedo(createInitialState);
  const limits = useMultisampleLimits(state);
  const zones = useZoneMap(state);
  const persistence = useSessionPersistence({
    type: 'multisample',
    stateSchema: editorSessionStateSchema,
    onError: (error) => console.error('[MultisampleContext] Session persistence error:', error),
  });
  const latestState = useLatest(state);

  useEffect(() => {
    let cancelled = false;
    void loadEditorDefaults<EditorDefaults>().then((defaults) => {
      if (defaults && !cancelled)
        send({ kind: 'apply', action: { type: 'APPLY_EDITOR_DEFAULTS', payload: defaults } });
    });
    return () => {
      cancelled = true;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const anyLoaded = limits.activeFiles.some(
    (f) => f.isLoaded || f.serialisedAudioBuffer || f.audioKey,
  );
  const { saveCurrentSession } = persistence;
  // Written once the user pauses, and still when the editor closes before the pause ends.
  // Audio goes to the store only when a buffer is new (an import or an edit); a rename or a
  // setting rewrites the small record alone.
  const saveSession = useDebouncedCallback(
    () => {
      const current = latestState.current;
      const { record, audio } = buildMultisampleSession(current);
      void saveCurrentSession(
        record as unknown as Record<string, unknown>,
        activeFilesOf(current).length,
        describeMultisampleSession(activeFilesOf(current).length, current),
        audio,
      );
    },
    { delay: SESSION_SAVE_DELAY_MS, flushOnUnmount: true },
  );
  // Closing the window or quitting ends the page without unmounting the editor: a change still
  // inside its quiet second is written as the page goes (or is hidden, which comes first on
  // some platforms).
  useEffect(() => {
    const write = () => saveSession.flush();
    const hidden = () => {
      if (document.visibilityState === 'hidden') saveSession.flush();
    };
    window.addEventListener('pagehide', write);
    document.addEventListener('visibilitychange', hidden);
    return () => {
      window.removeEventListener('pagehide', write);
      document.removeEventListener('visibilitychange', hidden);
    };
  }, [saveSession]);
  useEffect(() => {
    if (anyLoaded) saveSession();
  }, [
    state.multisampleFiles,
    state.singleFile,
    state.loopFile,
    state.pitchedFile,
    state.mode,
    state.presetName,
    state.outputSettings,
    anyLoaded,
    saveSession,
  ]);
  // Work the user cleared away (Clear All, the last sample removed, in every mode) has nothing
  // left to recover: its saved session goes, and an undo that brings the samples back saves anew.
  const holdsSamples =
    !!state.singleFile ||
    !!state.loopFile ||
    !!state.pitchedFile ||
    state.multisampleFiles.length > 0;
  const heldBefore = useRef(holdsSamples);
  useEffect(() => {
    const cleared = heldBefore.current && !holdsSamples;
    heldBefore.current = holdsSamples;
    if (!cleared) return;
    saveSession.cancel();
    void persistence.removeCurrentSession();
  }, [holdsSamples, saveSession, persistence]);

  // Every sample's audio is read before anything changes: a session restores whole or not at
  // all (a damaged one rejects, naming what is wrong).
  const recoverSession = useCallback(async (session: RecoverableSession) => {
    if (session.metadata.type !== 'multisample') return;
    const restored = await readEditorSession(session, {
      getAudio: getSessionAudio,
      toBuffer: (audio) => deserialiseAudioBuffer(audio),
    });
    const record = restored.session as unknown as RecoverableSession<
      Partial<MultisampleSessionState>
    >;
    send({ kind: 'dispatch', action: { type: 'RECOVER_SESSION', payload: record } });
    for (const { index, audioKey, audioBuffer } of restored.buffers) {
      if (audioKey) rememberAudioKey(audioBuffer, audioKey);
      send({
        kind: 'apply',
        action: { type: 'RESTORE_AUDIO_BUFFER', payload: { index, audioBuffer } },
      });
    }
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const { getMostRecent: getMostRecentSaved } = persistence;
  const getMostRecent = useCallback(
    () => findEditorSession(getMostRecentSaved),
    [getMostRecentSaved],
  );
  useEffect(() => {
    // The start-up recovery dialog reaches the document through the registry.
    registerRecoverableTool('multisample', {
      checkForRecoverableSession: getMostRecent,
      recoverSession,
      summarise: summariseEditorSession,
    });
    return () => registerRecoverableTool('multisample', null);
  }, [getMostRecent, recoverSession]);

  const { kitScaleRoot, kitScaleType, kitRootPad } = state;
  const kitPadNotes = useMemo(() => {
    const pads = computeKitPadNotes(kitScaleRoot, kitScaleType, kitRootPad);
    return PAD_READING_ORDER.map((pad) => pads[pad - 1]);
  }, [kitScaleRoot, kitScaleType, kitRootPad]);

  const value = useMemo<MultisampleContextValue>(() => {
    return {
      ...limits,
      ...history,
      state,
      dispatch,
      runAsUndoStep,
      kitPadNotes,
      ...zones,
      currentPlaymode: currentPlayMode(state),
      settings: {
        presetName: state.presetName,
        sampleRate: state.outputSettings.sampleRate,
        bitDepth: state.outputSettings.bitDepth,
        channels: state.outputSettings.channels,
        pitchShiftOctaves: state.outputSettings.pitchShiftOctaves,
        loopEnabled: state.bpmSyncEnabled,
        normalize: state.outputSettings.normalize,
        normalizeLevel: state.outputSettings.normalizeLevel,
        tngeMetadata: state.loadedTngeMetadata,
      },
      undo,
      redo,
      recoverSession,
      checkForRecoverableSession: getMostRecent,
    };
  }, [
    state,
    history,
    limits,
    kitPadNotes,
    zones,
    dispatch,
    runAsUndoStep,
    undo,
    redo,
    recoverSession,
    getMostRecent,
  ]);

  // Views that pick with `useEditorSelector` read the value of this render and hear of it
  // once it is committed.
  const [subscription] = useState<EditorSubscription<MultisampleContextValue>>(() =>
    createEditorSubscription(value),
  );
  subscription.update(value);
  useLayoutEffect(() => subscription.publish(), [subscription, value]);

  return (
    <EditorSubscriptionContext.Provider value={subscription as EditorSubscription<unknown>}>
      {children}
    </EditorSubscriptionContext.Provider>
  );
}
