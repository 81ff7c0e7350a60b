// Finding and restoring the editor's saved session whole: the record through its schema, every
// sample's audio present and fitting together, or the session named as damaged and nothing of
// it restored.
import {
  hasSessionAudio,
  readSavedSession,
  savedSessionName,
  sessionDamage,
  SessionRestoreError,
  wherePath,
  type RecordFault,
  type RecoverableSession,
  type SessionFinding,
  type SessionSummary,
} from '../../core';
import type { SerialisedAudioBuffer } from '../../audio';
import { EDITOR_MODE_LABELS } from './types';
import { isListMode } from './initialState';
import { readStoredAudio } from './sessionAudio';
import { editorSessionStateSchema, type EditorSessionState } from './sessionSchema';

const TYPE = 'multisample';

const missingAudio = (index: number, key: string): RecordFault => {
  const path = ['state', 'files', index, 'audioKey'];
  return {
    where: wherePath(path),
    holds: `the key "${key}", whose audio is not stored`,
    wants: 'the key of stored audio',
    path,
  };
};

/** The newest saved editor session, named as damaged when a sample's audio is missing. */
export async function findEditorSession(
  getMostRecent: () => Promise<SessionFinding | null>,
  hasAudio: (key: string) => Promise<boolean> = hasSessionAudio,
): Promise<SessionFinding | null> {
  const finding = await getMostRecent();
  if (!finding?.ok) return finding;
  const state = finding.session.state as unknown as EditorSessionState;
  const faults: RecordFault[] = [];
  for (const [index, file] of state.files.entries())
    if (file.audioKey && !(await hasAudio(file.audioKey)))
      faults.push(missingAudio(index, file.audioKey));
  return faults.length > 0 ? sessionDamage(finding.session, faults) : finding;
}

export interface EditorRestoreDeps {
  getAudio(key: string): Promise<unknown[] | null>;
  toBuffer(audio: SerialisedAudioBuffer): Promise<AudioBuffer>;
}

export interface RestoredEditorSession {
  session: RecoverableSession<EditorSessionState>;
  /** Each sample's audio by its index in `files`; a sample saved without audio has none. */
  buffers: { index: number; audioKey: string | undefined; audioBuffer: AudioBuffer }[];
}

/**
 * Reads a saved session and every sample's audio before anything is restored; any part that
 * does not fit throws a `SessionRestoreError` that names it.
 */
export async function readEditorSession(
  session: RecoverableSession,
  deps: EditorRestoreDeps,
): Promise<RestoredEditorSession> {
  const reading = readSavedSession(TYPE, editorSessionStateSchema, session);
  if (!reading.ok) throw new SessionRestoreError(TYPE, reading.damaged.reason);
  const checked = reading.session as unknown as RecoverableSession<EditorSessionState>;
  const buffers: RestoredEditorSession['buffers'] = [];
  for (const [index, file] of checked.state.files.entries()) {
    let stored: SerialisedAudioBuffer | undefined = file.serialisedAudioBuffer;
    if (file.audioKey) {
      const parts = await deps.getAudio(file.audioKey);
      if (!parts)
        throw new SessionRestoreError(
          TYPE,
          `${savedSessionName(TYPE)} is damaged: the audio of "${file.name}" is no longer stored.`,
        );
      const audio = readStoredAudio(parts, `${savedSessionName(TYPE)}'s audio of "${file.name}"`);
      if (!audio.ok) throw new SessionRestoreError(TYPE, audio.damage.message);
      stored = audio.value;
    }
    if (!stored) continue;
    buffers.push({ index, audioKey: file.audioKey, audioBuffer: await deps.toBuffer(stored) });
  }
  return { session: checked, buffers };
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** The recovery offer's words for a saved editor session, by its mode. */
export function summariseEditorSession(session: RecoverableSession): SessionSummary {
  const state = session.state as Partial<EditorSessionState>;
  const mode = state.mode ?? 'multisample';
  const n = session.metadata.itemCount;
  const list = isListMode(mode);
  return {
    kind: `Sample Editor (${EDITOR_MODE_LABELS[mode]})`,
    items: mode === 'kit' ? plural(n, 'kit sample') : plural(n, 'sample'),
    restores: list
      ? [
          'Loaded samples',
          mode === 'kit' ? 'Pad assignments' : 'Zone assignments',
          'Output settings',
        ]
      : ['The loaded sample', 'Its markers', 'Output settings'],
  };
}

/** The saved session's last action: "1 sample loaded in Oneshot mode". */
export function describeEditorSession(count: number, mode: EditorSessionState['mode']): string {
  return `${plural(count, 'sample')} loaded in ${EDITOR_MODE_LABELS[mode]} mode`;
}
