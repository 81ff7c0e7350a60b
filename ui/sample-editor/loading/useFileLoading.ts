// The loader behind the editor's drop zones, file buttons, keys and pads: one import at a
// time as one undo step, with its follow-ups, reports, the error text the editor shows and the
// files it left out, each with its reason.
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { createElement, type DragEvent, useCallback, useState } from 'react';
import { type LeftOutFile, sortAudioFiles } from '../../audio';
import { appAnalytics, markSampleImported, errorText } from '../../core';
import { useShallowStable } from '../state/editorSubscription';
import { useEditorReader, useEditorSelector } from '../state/MultisampleProvider';
import { midiNoteToName } from '../state/notes';
import { scaleNotesFrom } from '../state/scales';
import { padSampleIndex } from '../pads/padLayout';
import { kitPadRoots } from '../zones/kitRoots';
import { dragHasFiles, isAudioFile } from './audioFiles';
import {
  decodeAudioFileForEditor,
  decodeInPiecesWithSharedContext,
  decodeWithSharedContext,
  openSharedContextEarly,
} from './decodeForEditor';
import { alreadyLoaded, loadedAgainNotice, planKeyDrop } from './keyDrop';
import { loadFilesIntoEditor } from './loadFiles';

const FOLLOW_UP_MS = 100;
const NOTICE_MS = 8000;

export function useFileLoading() {
  // Only what the handlers are made from is subscribed to; the document is read when they run.
  const { dispatch, runAsUndoStep, kitPadNotes } = useEditorSelector((v) => ({
    dispatch: v.dispatch,
    runAsUndoStep: v.runAsUndoStep,
    kitPadNotes: v.kitPadNotes,
  }));
  const read = useEditorReader();
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [isDragging, setIsDragging] = useState(false);
  const [leftOut, setLeftOut] = useState<LeftOutFile[]>([]);

  const handleFileUpload = useCallback(
    async (given: readonly File[]): Promise<boolean> => {
      const start = read().state;
      const { accepted: files, leftOut: notAudio } = sortAudioFiles(given);
      const again = loadedAgainNotice(alreadyLoaded(start, files));
      openSharedContextEarly();
      setIsLoading(true);
      setError(null);
      setLeftOut([]);
      try {
        const outcome = await runAsUndoStep('Load samples', () =>
          loadFilesIntoEditor(files, {
            state: start,
            dispatch,
            // One file is opened while the user waits on it: in pieces, so it shows sooner and
            // the page keeps short turns. Several at once go whole: pieces cost one more copy
            // of the decoded audio each, and a batch is bound by the processor, not by waiting.
            decode: files.length === 1 ? decodeInPiecesWithSharedContext : decodeWithSharedContext,
            notify: (title, message) =>
              notifications.show({ title, message, color: 'yellow', autoClose: NOTICE_MS }),
          }),
        );
        if (outcome.limitMessage) setError(outcome.limitMessage);
        const missing = [...notAudio, ...outcome.leftOut];
        // One file chosen and refused: its text goes in the error box; else each is listed.
        if (given.length === 1 && missing.length === 1 && outcome.loaded === 0)
          setError(`Could not decode "${missing[0].filename}". ${missing[0].reason}`);
        else setLeftOut(missing);
        if (outcome.loaded === 0) return false;
        if (again) notifications.show({ ...again, color: 'yellow', autoClose: NOTICE_MS });
        const onlyPlain = outcome.kinds.size === 1 && outcome.kinds.has('audio_file');
        if (
          start.mode === 'multisample' &&
          outcome.loaded > 1 &&
          (onlyPlain || outcome.kinds.has('op1_drum_kit'))
        ) {
          setTimeout(() => dispatch({ type: 'OPTIMIZE_ASSIGNMENTS' }), FOLLOW_UP_MS);
        } else if (start.mode === 'kit' && onlyPlain) {
          const notes = scaleNotesFrom(
            ((start.kitScaleRoot % 12) + 12) % 12,
            start.kitScaleType,
            kitPadNotes[6] ?? 60,
            12,
          );
          setTimeout(
            () => dispatch({ type: 'DISTRIBUTE_ROOT_NOTES', payload: { mode: 'scale', notes } }),
            FOLLOW_UP_MS,
          );
        }
        markSampleImported();
        const source = outcome.kinds.has('op1_drum_kit')
          ? 'op1_drum_kit'
          : outcome.kinds.has('tnge_multisample')
            ? 'tnge_multisample'
            : 'audio_file';
        void appAnalytics.trackSampleImported({
          fileCount: outcome.loaded,
          mode: start.mode,
          source,
        });
        void appAnalytics.trackZoneAdded({ zoneCount: outcome.loaded, mode: start.mode });
        return true;
      } catch (failure) {
        console.error('Error loading files:', failure);
        setError(
          failure instanceof Error && failure.message ? failure.message : 'Failed to load files',
        );
        void appAnalytics.trackError('import_failed', 'multisample_editor');
        return false;
      } finally {
        setIsLoading(false);
      }
    },
    [dispatch, read, runAsUndoStep, kitPadNotes],
  );

  const loadOne = useCallback(
    async (file: File, rootNote: number) => {
      setError(null);
      openSharedContextEarly();
      try {
        const info = await decodeAudioFileForEditor(file);
        dispatch({
          type: 'LOAD_FILE',
          payload: {
            file,
            audioBuffer: info.audioBuffer,
            metadata: info,
            rootNoteOverride: rootNote,
          },
        });
      } catch (failure) {
        setError(errorText(failure, 'Failed to load files'));
      }
    },
    [dispatch],
  );

  const handleSampleNoteDrop = useCallback(
    (note: number, index: number) =>
      dispatch({
        type: 'UPDATE_FILE',
        payload: {
          index,
          updates: { rootNote: note, note: midiNoteToName(note, read().state.midiNoteMapping) },
        },
      }),
    [dispatch, read],
  );

  // Every dropped file finds a key or is named in a notice with the reason.
  const handleKeyDrop = useCallback(
    async (note: number, files: readonly File[]) => {
      const state = read().state;
      const { accepted, leftOut: notAudio } = sortAudioFiles(files);
      if (notAudio.length > 0) setLeftOut(notAudio);
      const plan = planKeyDrop(state, note, accepted);
      const again = loadedAgainNotice(
        alreadyLoaded(
          state,
          plan.placements.map((p) => p.file),
        ),
      );
      const loadAll = async () => {
        for (const { file, note: key } of plan.placements) await loadOne(file, key);
      };
      if (plan.placements.length > 1) await runAsUndoStep('Load samples onto keys', loadAll);
      else await loadAll();
      for (const notice of [plan.notice, again])
        if (notice) notifications.show({ ...notice, color: 'yellow', autoClose: NOTICE_MS });
    },
    [loadOne, read, runAsUndoStep],
  );

  const handleKitPadDrop = useCallback(
    async (position: number, files: readonly File[]) => {
      const file = files.find(isAudioFile);
      if (!file) {
        setLeftOut(sortAudioFiles(files).leftOut);
        return;
      }
      const note = kitPadNotes[position] ?? 60;
      // A pad holds one sample: the new one replaces whatever sat on its note.
      await runAsUndoStep('Load sample onto pad', async () => {
        const existing = padSampleIndex(
          kitPadRoots(read().state.multisampleFiles, kitPadNotes),
          note,
        );
        if (existing >= 0) dispatch({ type: 'CLEAR_FILE', payload: existing });
        await loadOne(file, note);
      });
    },
    [kitPadNotes, runAsUndoStep, dispatch, read, loadOne],
  );

  const handleFileButtonChange = useCallback(
    (files: readonly File[]) => void handleFileUpload(files),
    [handleFileUpload],
  );
  const handleReplaceFileButtonChange = useCallback(
    (file: File) => void handleFileUpload([file]),
    [handleFileUpload],
  );

  const handleDragOver = useCallback((event: DragEvent) => {
    if (!dragHasFiles(event.dataTransfer)) return;
    event.preventDefault();
    setIsDragging(true);
  }, []);
  const handleDragLeave = useCallback(() => setIsDragging(false), []);
  const handleDrop = useCallback(
    (event: DragEvent) => {
      if (!dragHasFiles(event.dataTransfer)) return;
      event.preventDefault();
      setIsDragging(false);
      const files = Array.from(event.dataTransfer.files);
      if (files.length > 0) void handleFileUpload(files);
    },
    [handleFileUpload],
  );

  const handleClearAll = useCallback(() => {
    const current = read().state;
    const count =
      current.mode === 'multisample' || current.mode === 'kit'
        ? current.multisampleFiles.length
        : 1;
    modals.openConfirmModal({
      title: 'Clear All Samples',
      children: createElement(
        'p',
        null,
        `Are you sure you want to remove all ${count} ${
          current.mode === 'kit' ? 'kit slots' : 'samples'
        }? Undo (Ctrl+Z) brings them back.`,
      ),
      labels: { confirm: 'Clear All', cancel: 'Cancel' },
      // A shade dark enough for white text to read in every theme.
      confirmProps: { color: 'red.8' },
      onConfirm: () => {
        dispatch({ type: 'CLEAR_ALL_FILES' });
        setError(null);
        void appAnalytics.trackSamplesCleared({ mode: current.mode, count });
      },
    });
  }, [dispatch, read]);

  const clearLeftOut = useCallback(() => setLeftOut([]), []);

  const handleClearSingleFile = useCallback(
    (index?: number) => dispatch({ type: 'CLEAR_FILE', payload: index }),
    [dispatch],
  );

  // The same object until the loading, error or drag state changes, so memoised views that
  // take it stay as they are.
  return useShallowStable({
    isLoading,
    setIsLoading,
    error,
    setError,
    isDragging,
    leftOut,
    clearLeftOut,
    handleFileUpload,
    handleSampleNoteDrop,
    handleKeyDrop,
    handleKitPadDrop,
    handleFileButtonChange,
    handleReplaceFileButtonChange,
    handleDragOver,
    handleDragLeave,
    handleDrop,
    handleClearAll,
    handleClearSingleFile,
  });
}
