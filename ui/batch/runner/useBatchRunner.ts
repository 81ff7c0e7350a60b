// The screen's, the progress strip's and the long-sample dialog's handle on the one run.
import { useEffect } from 'react';
import { batchRunner } from '../batchInstance';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import type { DeliveryCallbacks } from './delivery';

export function useBatchRunner(callbacks?: DeliveryCallbacks) {
  const { state } = useBatchProcessor();
  const upload = callbacks?.onDeviceUploadReady;
  const writeBack = callbacks?.onDeviceWriteBackReady;
  useEffect(() => {
    batchRunner.setCallbacks({ onDeviceUploadReady: upload, onDeviceWriteBackReady: writeBack });
  }, [upload, writeBack]);
  return {
    startBatch: batchRunner.startBatch,
    pauseBatch: batchRunner.pauseBatch,
    resumeBatch: batchRunner.resumeBatch,
    stopBatch: batchRunner.stopBatch,
    handleLongSampleDecision: batchRunner.handleLongSampleDecision,
    cancelLongSample: batchRunner.cancelLongSample,
    isProcessing: state.isProcessing,
    isPaused: state.isPaused,
    completedCount: state.completedCount,
    errorCount: state.errorCount,
  };
}
