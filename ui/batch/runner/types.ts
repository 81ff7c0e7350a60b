// What a run hands from processing to delivery.
import type { BatchAudio, BatchQueueItem } from '../state/types';

export type BatchRunResult = Pick<
  BatchQueueItem,
  'id' | 'filename' | 'useGlobalSettings' | 'customSettings' | 'deviceOrigin' | 'editedSlotSettings'
> & {
  processedBuffer: BatchAudio;
  outputWav: Uint8Array;
  /** The source's own root note, moved by what processing did to its pitch. */
  processedRoot?: number;
};

export interface BatchNotice {
  id?: string;
  title: string;
  message: string;
  color: 'green' | 'yellow' | 'red' | 'gray';
  autoClose: number | false;
}
