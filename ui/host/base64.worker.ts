// Decodes the bridge's Base64 text off the page's thread (`base64OffPage.ts` starts it).
import { type Base64Request, type Base64WarmUp, decodeInChunks, warmDecoder } from './base64Chunks';

self.onmessage = (event: MessageEvent<Base64Request | Base64WarmUp>) => {
  const { data } = event;
  if ('warmUp' in data) return warmDecoder();
  decodeInChunks(data, (reply, transfer) =>
    (self as unknown as Worker).postMessage(reply, transfer),
  );
};
