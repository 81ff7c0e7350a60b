// The stretch worker: receives planar channels, answers the stretched channels.
import { stretchChannels } from './olaStretch';
import type { StretchReply, StretchRequest } from './stretchRunner';

const post = (reply: StretchReply, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(reply, transfer);

self.onmessage = (event: MessageEvent<StretchRequest>) => {
  const { id, channels, factor, options } = event.data;
  try {
    let lastReport = 0;
    const result = stretchChannels(channels, factor, options, (fraction) => {
      const now = Date.now();
      if (now - lastReport < 100) return;
      lastReport = now;
      post({ id, kind: 'progress', fraction });
    });
    post(
      { id, kind: 'done', channels: result },
      result.map((c) => c.buffer),
    );
  } catch (error) {
    post({ id, kind: 'error', message: error instanceof Error ? error.message : String(error) });
  }
};
