// Bytes the host answers a read with: a byte answer {url, size} whose address the page fetches
// from the program's scheme into an ArrayBuffer (once: the host serves a ticket one time).
// The answer is checked by its schema, and what arrives must be exactly `size` bytes.
import { z } from 'zod';
import { type ArrivingBytes, arrivedBytes } from './arrivingBytes';
import { bytesToBase64 } from './base64';
import { HostError } from './hostError';

const byteAnswerSchema = z.object({
  url: z.string().min(1),
  size: z.number().int().nonnegative(),
});
export type ByteAnswer = z.infer<typeof byteAnswerSchema>;

function checkedAnswer(value: unknown): ByteAnswer {
  const parsed = byteAnswerSchema.safeParse(value);
  if (!parsed.success) {
    const field = parsed.error.issues[0]?.path.join('.') || 'answer';
    throw new HostError('internal', `The program answered a read with no bytes (${field}).`);
  }
  return parsed.data;
}

const cutShort = (got: number, size: number) =>
  new HostError('io', `The read was cut short: ${got} of ${size} bytes arrived.`);

/**
 * The answer's bytes, fetched with XMLHttpRequest: this web view (Chromium 102 in Qt 6.4)
 * refuses the Fetch API for the program's own scheme, and its XMLHttpRequest does not.
 * `progress` hears how many bytes have come.
 */
function fetched(answer: ByteAnswer, progress?: (loaded: number) => void): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', answer.url);
    request.responseType = 'arraybuffer';
    if (progress) request.onprogress = (event) => progress(event.loaded);
    request.onload = () => {
      if (request.status !== 200 && request.status !== 0) {
        reject(new HostError('io', `The read's bytes were refused (${request.status}).`));
        return;
      }
      const bytes = new Uint8Array(request.response as ArrayBuffer);
      if (bytes.length !== answer.size) reject(cutShort(bytes.length, answer.size));
      else resolve(bytes);
    };
    request.onerror = () =>
      reject(new HostError('io', "The read's bytes could not be fetched from the program."));
    request.send();
  });
}

/** The bytes of a byte answer, whole. */
export const fetchByteAnswer = async (value: unknown): Promise<Uint8Array> =>
  fetched(checkedAnswer(value));

/**
 * The bytes of a byte answer for a reader that could start on the first ones (`ArrivingBytes`);
 * this web view hands a request's bytes over once they are all in, so they arrive at once.
 */
export const fetchByteAnswerArriving = async (value: unknown): Promise<ArrivingBytes> =>
  arrivedBytes(await fetched(checkedAnswer(value)));

/**
 * A byte answer for stand-in hosts (the browser build's, tests'): the bytes as a data address,
 * which fetches like the program's scheme.
 */
export const byteAnswerOf = (bytes: Uint8Array): ByteAnswer => ({
  url: `data:application/octet-stream;base64,${bytesToBase64(bytes)}`,
  size: bytes.length,
});
