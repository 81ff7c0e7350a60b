// The batch processor's public names: its registration, provider and hooks, and the pure
// pipeline other code may reuse.
export { registerBatch } from './register';
export {
  BatchProcessorProvider,
  useBatchProcessor,
  type BatchProcessorApi,
} from './state/BatchProcessorProvider';
export { useBatchRunner } from './runner/useBatchRunner';
export * from './state/types';
export { batchProcessorReducer } from './state/reducer';
export type { WriteBackSample } from './pipeline/writeBack';
export type { BatchRunResult } from './runner/types';
