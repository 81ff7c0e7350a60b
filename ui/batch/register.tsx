// Plugs the batch processor into the app: its provider at the root, its page, the recovery of
// an interrupted batch and the intake through which other tools send files to the queue.
import {
  batchIntake,
  batchProcessorRoute,
  registerProvider,
  registerRecoverableTool,
} from '../core';
import {
  addFilesToBatch,
  checkForRecoverableBatch,
  recoverBatchSession,
  summariseBatchSession,
} from './batchInstance';
import { BatchProcessorProvider } from './state/BatchProcessorProvider';
import { BatchProcessorView } from './view/BatchProcessorView';

let registered = false;

export function registerBatch(): void {
  if (registered) return;
  registered = true;
  registerProvider('BatchProcessorProvider', ({ children }) => (
    <BatchProcessorProvider>{children}</BatchProcessorProvider>
  ));
  batchProcessorRoute.offer(BatchProcessorView);
  registerRecoverableTool('batch_processor', {
    checkForRecoverableSession: checkForRecoverableBatch,
    recoverSession: (session) => recoverBatchSession(session),
    summarise: summariseBatchSession,
  });
  batchIntake.offer((files, origins) => {
    void addFilesToBatch(files, origins);
  });
}
