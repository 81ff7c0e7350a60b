// Decodes the bridge's Base64 text off the page's thread (`base64OffPage.ts` starts it).
import { type Base64Request, decodeInChunks } from './base64Chunks';

self.onmessage = (event: MessageEvent<Base64Request>) =>
  decodeInChunks(event.data, (reply, transfer) =>
    (self as unknown as Worker).postMessage(reply, transfer),
  );
