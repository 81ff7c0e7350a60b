// The tools panel's actions for one target sample: each runs on a copy and writes its result
// back as an undoable change; chops replace the list after a confirmation.
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { createElement, useCallback, useMemo } from 'react';
import type { AudioBufferLike, FadeCurve } from '../../audio';
import { appAnalytics } from '../../core';
import { useAudioProcessing } from '../dsp/useAudioProcessing';
import { slotKey } from '../state/modeSwitch';
import { useMultisample } from '../state/MultisampleProvider';
import { midiNoteToName } from '../state/notes';
import type { MultisampleFile } from '../state/types';
import { isSingleMode } from '../view/screenRules';
import {
  CHOP_NEEDS_LIST_MODE,
  type Notice,
  confirmChopText,
  equalChopRefusal,
  sliceLoads,
} from './chopRules';
import {
  type ToolOperation,
  changesLength,
  operationName,
  runBatch,
  runOperation,
} from './operations';
import { planTrimToMarkers } from './trimRules';

export type SnapTarget = 'inPoint' | 'outPoint' | 'loopStart' | 'loopEnd';

const warn = ({ title, message }: Notice) =>
  notifications.show({ title, message, color: 'yellow' });

function modeFile(state: ReturnType<typeof useMultisample>['state']): MultisampleFile | null {
  const key = slotKey(state.mode);
  return key ? state[key] : null;
}

export function useEditorTools(fileIndex: number | null) {
  const editor = useMultisample();
  const { state, dispatch, runAsUndoStep, kitPadNotes } = editor;
  const processing = useAudioProcessing();
  const single = isSingleMode(state.mode);
  const index = single ? 0 : fileIndex;
  const selectedSample = single
    ? modeFile(state)
    : fileIndex !== null
      ? (state.multisampleFiles[fileIndex] ?? null)
      : null;
  const buffer = selectedSample?.audioBuffer ?? null;
  const allSamples = single ? [] : state.multisampleFiles;

  const write = useCallback(
    (at: number, result: AudioBufferLike, lengthChanged: boolean) => {
      const audioBuffer = result as AudioBuffer;
      dispatch({
        type: 'UPDATE_FILE',
        payload: {
          index: at,
          updates: lengthChanged
            ? { audioBuffer, duration: result.duration, outPoint: result.duration }
            : { audioBuffer },
        },
      });
    },
    [dispatch],
  );

  const apply = useCallback(
    async (op: ToolOperation) => {
      if (!buffer || index === null) return;
      const outcome = await runOperation(processing, buffer, op);
      if (!outcome.success) return;
      write(index, outcome.result, changesLength(op));
      void appAnalytics.trackAudioProcessing({ operation: op.kind, mode: state.mode });
    },
    [buffer, index, processing, write, state.mode],
  );

  const chop = useCallback(
    async (kind: 'auto' | 'equal', regionsOf: () => ReturnType<typeof processing.autoChop>) => {
      if (state.mode !== 'multisample' && state.mode !== 'kit') return warn(CHOP_NEEDS_LIST_MODE);
      if (!buffer || !selectedSample?.file) return;
      const outcome = await regionsOf();
      if (!outcome.success || outcome.result.length === 0) return;
      const regions = outcome.result;
      const { title, message } = confirmChopText(kind, regions.length);
      const mode = state.mode;
      const name = selectedSample.name;
      modals.openConfirmModal({
        title,
        children: createElement('p', null, message),
        labels: { confirm: 'Continue', cancel: 'Cancel' },
        onConfirm: () => {
          const loads = sliceLoads(buffer, name, regions, mode, kitPadNotes);
          void runAsUndoStep('Chop sample', () => {
            dispatch({ type: 'CLEAR_ALL_FILES' });
            for (const payload of loads) dispatch({ type: 'LOAD_FILE', payload });
          });
        },
      });
    },
    [state.mode, buffer, selectedSample, kitPadNotes, runAsUndoStep, dispatch, processing],
  );

  const onAutoChop = useCallback(
    (sensitivity: number) =>
      chop('auto', () => processing.autoChop(buffer as AudioBufferLike, { sensitivity })),
    [chop, processing, buffer],
  );

  const onEqualChop = useCallback(
    (count: number) => {
      if (state.mode !== 'multisample' && state.mode !== 'kit') return warn(CHOP_NEEDS_LIST_MODE);
      if (!buffer) return;
      const refusal = equalChopRefusal(state.mode, buffer.duration, count);
      if (refusal) return warn(refusal);
      return chop('equal', () => processing.equalChop(buffer, count, { minSliceDurationS: 0.02 }));
    },
    [state.mode, buffer, chop, processing],
  );

  const onTrimToMarkers = useCallback(() => {
    if (!buffer || !selectedSample || index === null) return;
    const plan = planTrimToMarkers({ ...selectedSample, duration: buffer.duration });
    if (plan.refused) return warn(plan.refused);
    void (async () => {
      const outcome = await processing.extractRegion(buffer, plan.start, plan.end);
      if (!outcome.success) return;
      const result = outcome.result as AudioBuffer;
      dispatch({
        type: 'UPDATE_FILE',
        payload: {
          index,
          updates: {
            audioBuffer: result,
            duration: result.duration,
            inPoint: 0,
            outPoint: result.duration,
            loopStart: plan.loopStart,
            loopEnd: plan.loopEnd,
          },
        },
      });
    })();
  }, [buffer, selectedSample, index, processing, dispatch]);

  const onDetectPitch = useCallback(async () => {
    if (!buffer || index === null) return;
    const outcome = await processing.suggestRootNote(buffer);
    if (!outcome.success) return;
    const { midiNote, confidence } = outcome.result;
    if (confidence <= 0) {
      notifications.show({
        title: 'Pitch detection',
        message: 'Could not detect a clear pitch. Try with a more tonal sample.',
        color: 'yellow',
      });
      return;
    }
    const name = midiNoteToName(midiNote, state.midiNoteMapping);
    dispatch({
      type: 'UPDATE_FILE',
      payload: { index, updates: { rootNote: midiNote, note: name } },
    });
    if (state.mode === 'pitched') dispatch({ type: 'SET_ROOT_NOTE', payload: midiNote });
    const percent = Math.round(confidence * 100);
    notifications.show({
      title: 'Pitch detected',
      message: `Root note set to ${name} (${percent}% confidence)`,
      color: percent >= 70 ? 'green' : 'yellow',
    });
  }, [buffer, index, processing, dispatch, state.mode, state.midiNoteMapping]);

  const onOptimizeLoop = useCallback(async () => {
    if (!buffer || !selectedSample || index === null) return;
    const hasLoop = selectedSample.loopEnd > selectedSample.loopStart;
    const start = hasLoop ? selectedSample.loopStart : 0;
    const end = hasLoop ? selectedSample.loopEnd : buffer.duration;
    const outcome = await processing.optimiseLoopPoints(buffer, start, end);
    if (!outcome.success || !(outcome.result.end.time > outcome.result.start.time)) {
      notifications.show({
        title: 'Loop optimisation',
        message: outcome.success
          ? 'Could not optimise the loop points for this sample.'
          : outcome.error || 'Could not optimise the loop points for this sample.',
        color: 'yellow',
      });
      return;
    }
    dispatch({
      type: 'UPDATE_FILE',
      payload: {
        index,
        updates: { loopStart: outcome.result.start.time, loopEnd: outcome.result.end.time },
      },
    });
    notifications.show({
      title: 'Loop points optimised',
      message: 'Snapped the loop to the nearest clean zero crossings.',
      color: 'green',
    });
  }, [buffer, selectedSample, index, processing, dispatch]);

  const onSnapToZeroCrossing = useCallback(
    (which: SnapTarget) => {
      if (!buffer || !selectedSample || index === null) return;
      const isLoopPoint = which === 'loopStart' || which === 'loopEnd';
      if (isLoopPoint && !(selectedSample.loopEnd > selectedSample.loopStart)) return;
      const time = processing.snapToZeroCrossing(buffer, selectedSample[which], 10);
      dispatch({ type: 'UPDATE_FILE', payload: { index, updates: { [which]: time } } });
    },
    [buffer, selectedSample, index, processing, dispatch],
  );

  const batchItems = useMemo(
    () =>
      state.multisampleFiles.map((f, i) => ({
        index: i,
        name: f.name,
        note: f.note,
        buffer: f.audioBuffer,
      })),
    [state.multisampleFiles],
  );

  const onBatchProcess = useCallback(
    async (op: ToolOperation) => {
      const id = `batch-${Date.now()}`;
      const total = batchItems.filter((i) => i.buffer).length;
      notifications.show({
        id,
        title: operationName(op),
        message: `Processing ${total} samples...`,
        loading: true,
        autoClose: false,
      });
      const result = await runBatch({
        items: batchItems,
        run: (b) => runOperation(processing, b, op),
        write: (at, out) => write(at, out, changesLength(op)),
        onProgress: (i, n, name) =>
          notifications.update({
            id,
            title: operationName(op),
            message: `Processing sample ${i} of ${n}: ${name}`,
            loading: true,
            autoClose: false,
          }),
      });
      notifications.update({
        id,
        loading: false,
        autoClose: 5000,
        ...(result.failed === 0
          ? {
              title: 'Batch processing complete',
              message: `Successfully processed ${result.processed} of ${result.total} samples`,
              color: 'green',
            }
          : {
              title: 'Batch processing complete with errors',
              message: `Processed ${result.processed} samples, ${result.failed} failed`,
              color: 'yellow',
            }),
      });
    },
    [batchItems, processing, write],
  );

  return {
    isProcessing: processing.isProcessing,
    processingState: processing.state,
    cancel: processing.cancel,
    selectedSample,
    allSamples,
    batchItems,
    editorMode: state.mode,
    canUndo: editor.canUndo,
    canRedo: editor.canRedo,
    undoDescription: editor.undoDescription,
    redoDescription: editor.redoDescription,
    historyLength: editor.historyLength,
    undo: editor.undo,
    redo: editor.redo,
    onNormalize: (mode: 'peak' | 'rms', level: number) => apply({ kind: 'normalize', mode, level }),
    onFadeIn: (seconds: number, curve: FadeCurve) => apply({ kind: 'fadeIn', seconds, curve }),
    onFadeOut: (seconds: number, curve: FadeCurve) => apply({ kind: 'fadeOut', seconds, curve }),
    onReverse: () => apply({ kind: 'reverse' }),
    onTrimSilence: () => apply({ kind: 'trimSilence' }),
    onTrimToMarkers,
    onAutoChop,
    onEqualChop,
    onDetectPitch,
    onOptimizeLoop,
    onSnapToZeroCrossing,
    onTimeStretch: (factor: number) => apply({ kind: 'stretch', factor }),
    onApplyEffect: apply,
    onBatchProcess,
  };
}

export type EditorTools = ReturnType<typeof useEditorTools>;
