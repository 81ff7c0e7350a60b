// Decoded audio of each queued item for thumbnails and previews, decoded once per item.
import { useEffect, useRef, useState } from 'react';
import { decodeBatchFile } from '../batchInstance';
import type { BatchQueueItem } from '../state/types';

export function useQueueAudio(queue: readonly BatchQueueItem[]) {
  const [audio, setAudio] = useState<ReadonlyMap<string, AudioBuffer>>(new Map());
  const seen = useRef(new Set<string>());
  useEffect(() => {
    const ids = new Set(queue.map((item) => item.id));
    for (const id of [...seen.current]) if (!ids.has(id)) seen.current.delete(id);
    for (const item of queue) {
      if (seen.current.has(item.id)) continue;
      seen.current.add(item.id);
      const ready = item.processedBuffer
        ? Promise.resolve(item.processedBuffer)
        : decodeBatchFile(item.file);
      ready.then(
        (buffer) => {
          if (!seen.current.has(item.id)) return;
          // Entries of removed items are dropped whenever a new one arrives.
          setAudio((map) =>
            new Map([...map].filter(([id]) => seen.current.has(id))).set(item.id, buffer),
          );
        },
        () => undefined,
      );
    }
  }, [queue]);
  return audio; // may still hold removed items until the next decode; callers look up by id
}
