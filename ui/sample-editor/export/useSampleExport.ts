// The editor's ways out: save the rendered sample to disk, hand it to the File Manager, or
// write it back into the device slot it came from; plus trim to fit.
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { createElement, useCallback } from 'react';
import {
  appAnalytics,
  deliverFile,
  eventLog,
  fileManagerRoute,
  fileNameOfPath,
  markFirstExportCompleted,
  markFirstSampleCreated,
  markSentToDevice,
  sessionLog,
  errorText,
} from '../../core';
import { useDeviceConnection, type SlotRecord } from '../../device';
import { useMultisample } from '../state/MultisampleProvider';
import { generateTngeFromState } from './generateTnge';
import {
  type GeneratedSample,
  type PendingUpload,
  buildPendingUpload,
  canWriteBackToOrigin,
} from './pendingUpload';
import { renderWithOfflineContext } from './renderSegment';
import { trimToFitAction } from './trimToFit';
import { slotChangedQuestion, slotUploadDoneText } from './uploadToSlot';
import { useSlotUpload } from './useSlotUpload';

export interface SampleExportOptions {
  setIsLoading(on: boolean): void;
  setError(text: string | null): void;
  /** The File Manager's hand-off; without it "send to device" is not offered. */
  setPendingUpload?: (upload: PendingUpload) => void;
  navigate?: (path: string) => void;
}

export function useSampleExport({
  setIsLoading,
  setError,
  setPendingUpload,
  navigate,
}: SampleExportOptions) {
  const { state, dispatch, kitPadNotes, assignedCount, effectiveDuration } = useMultisample();
  const deviceState = useDeviceConnection().state;
  const { uploadToSlot, serial } = useSlotUpload();

  const generateTNGEData = useCallback(async (): Promise<GeneratedSample | null> => {
    try {
      return await generateTngeFromState({ state, kitPadNotes, render: renderWithOfflineContext });
    } catch (error) {
      console.error('Generate TNGE error:', error);
      setError(errorText(error, 'Failed to generate sample'));
      return null;
    }
  }, [state, kitPadNotes, setError]);

  const sampleCount = state.mode === 'multisample' || state.mode === 'kit' ? assignedCount : 1;

  const handleSaveSample = useCallback(async () => {
    setIsLoading(true);
    try {
      const generated = await generateTNGEData();
      if (!generated) return;
      const fileName = `${generated.sampleName}.wav`;
      const filters = [{ name: 'WAV Audio', extensions: ['wav'] }];
      // Outside the desktop program there is no save dialog: the browser downloads the file.
      const saved = await deliverFile(generated.wavData, fileName, filters, {
        title: 'Save Sample',
      });
      if (saved.outcome === 'cancelled') return;
      // The notice names the file as the user saved it, not the name offered.
      const savedName = saved.path ? fileNameOfPath(saved.path) : fileName;
      notifications.show({ title: 'Sample Saved', message: `Successfully saved ${savedName}` });
      const { sampleRate, bitDepth, channels } = generated.metadata;
      sessionLog(
        'info',
        `Multisample exported: mode=${state.mode}, samples=${sampleCount}, rate=${sampleRate}Hz`,
      );
      const duration = effectiveDuration;
      void appAnalytics.trackMultisampleExported({
        mode: state.mode,
        sampleCount,
        duration,
        sampleRate,
        bitDepth,
        channels,
        octaveUp: state.outputSettings.pitchShiftOctaves === 1,
      });
      void eventLog.logEvent('multisample_created', {
        mode: state.mode,
        sampleCount,
        durationSeconds: duration,
      });
      markFirstSampleCreated();
      markFirstExportCompleted();
    } catch (error) {
      console.error('Save sample error:', error);
      setError(errorText(error, 'Save failed'));
      void appAnalytics.trackError('export_failed', 'multisample_editor');
    } finally {
      setIsLoading(false);
    }
  }, [
    generateTNGEData,
    setIsLoading,
    setError,
    state.mode,
    state.outputSettings,
    sampleCount,
    effectiveDuration,
  ]);

  const handleSaveToDevice = useCallback(async () => {
    if (!setPendingUpload) return;
    setIsLoading(true);
    try {
      const generated = await generateTNGEData();
      if (!generated) return;
      setPendingUpload(buildPendingUpload(generated, state.deviceOrigin));
      if (state.mode === 'multisample')
        void appAnalytics.trackSendToDevice('multisample', { mode: state.mode, sampleCount });
      const fileManager = fileManagerRoute.to();
      if (fileManager) navigate?.(fileManager);
    } catch (error) {
      console.error('Save to device error:', error);
      setError(errorText(error, 'Failed to prepare upload'));
      void appAnalytics.trackError('send_to_device_failed', 'multisample_editor');
    } finally {
      setIsLoading(false);
    }
  }, [generateTNGEData, setPendingUpload, navigate, setIsLoading, setError, state, sampleCount]);

  const origin = state.deviceOrigin;
  const canUploadToOrigin = canWriteBackToOrigin(origin, serial);

  /**
   * Sends the edit into its origin slot, stating the sound the slot was seen holding. When the
   * slot holds another sound since (a take recorded on the device), nothing is written, that
   * sound is kept in the recycle bin and the user is asked; agreeing sends again over it.
   */
  const sendToOriginSlot = useCallback(
    (first: SlotRecord | null | undefined) => {
      const send = async (seen: SlotRecord | null | undefined): Promise<void> => {
        if (!origin) return;
        const slot = origin.slot;
        setIsLoading(true);
        try {
          const generated = await generateTNGEData();
          if (!generated) return;
          const written = await uploadToSlot(buildPendingUpload(generated, origin), slot, {
            seen,
          });
          if (written.status === 'changed') {
            modals.openConfirmModal({
              title: `Slot ${slot} Holds Another Sound`,
              children: createElement('p', null, slotChangedQuestion(slot, written)),
              labels: { confirm: 'Replace It', cancel: 'Cancel' },
              confirmProps: { color: 'orange' },
              onConfirm: () => void send(written.current),
            });
            return;
          }
          // the slot holds the edit now: a later send states it
          dispatch({ type: 'SET_DEVICE_ORIGIN', payload: { ...origin, record: written.record } });
          notifications.show({
            title: 'Upload Complete',
            message: slotUploadDoneText(generated.sampleName, slot, written),
          });
          markSentToDevice();
        } catch (error) {
          console.error('Upload to origin slot failed:', error);
          setError(errorText(error, 'Upload failed'));
        } finally {
          setIsLoading(false);
        }
      };
      return send(first);
    },
    [origin, generateTNGEData, uploadToSlot, setIsLoading, setError, dispatch],
  );

  const handleUploadToOriginSlot = useCallback(() => {
    if (!origin || !canUploadToOrigin) return;
    const slot = origin.slot;
    modals.openConfirmModal({
      title: `Replace Sample in Slot ${slot}?`,
      children: createElement(
        'p',
        null,
        `This will overwrite the sample currently in slot ${slot} on your device with the edited version.`,
      ),
      labels: { confirm: 'Overwrite', cancel: 'Cancel' },
      confirmProps: { color: 'orange' },
      onConfirm: () => void sendToOriginSlot(origin.record),
    });
  }, [origin, canUploadToOrigin, sendToOriginSlot]);

  const handleTrimToFit = useCallback(() => {
    const action = trimToFitAction(state);
    if (action) dispatch(action);
  }, [state, dispatch]);

  return {
    deviceState,
    generateTNGEData,
    handleSaveSample,
    handleSaveToDevice: setPendingUpload ? handleSaveToDevice : undefined,
    handleUploadToOriginSlot: canUploadToOrigin ? handleUploadToOriginSlot : undefined,
    canUploadToOrigin,
    handleTrimToFit,
  };
}
