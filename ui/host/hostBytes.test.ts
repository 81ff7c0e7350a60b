// Byte answers: the bytes are fetched from the answer's address, whole or as they arrive, and an
// answer that is not one, or bytes that do not match its size, are refused by name.
import { describe, expect, it } from 'vitest';
import { byteAnswerOf, fetchByteAnswer, fetchByteAnswerArriving } from './hostBytes';
import { HostError } from './hostError';

const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 151 + (i >> 8)) & 255);

const refusal = async (work: Promise<unknown>) => {
  const error = await work.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(HostError);
  const { kind, message } = error as HostError;
  return { kind, message };
};

describe('byte answers', () => {
  it('fetches every byte, whole or as it arrives', async () => {
    expect(await fetchByteAnswer(byteAnswerOf(bytes))).toEqual(bytes);
    const arriving = await fetchByteAnswerArriving(byteAnswerOf(bytes));
    expect(arriving.size).toBe(bytes.length);
    const into = new Uint8Array(10);
    await arriving.copyRange(65_530, 65_540, into, 0);
    expect(into).toEqual(bytes.subarray(65_530, 65_540));
    expect((await arriving.upTo(5)).subarray(0, 5)).toEqual(bytes.subarray(0, 5));
    expect(await arriving.whole).toEqual(bytes);
    expect(await fetchByteAnswer(byteAnswerOf(new Uint8Array(0)))).toEqual(new Uint8Array(0));
  });

  it.each([
    ['no answer at all', 'AAEC', 'internal', 'The program answered a read with no bytes (answer).'],
    [
      'an answer without its size',
      { url: 'data:,x' },
      'internal',
      'The program answered a read with no bytes (size).',
    ],
    [
      'a negative size',
      { url: 'data:,x', size: -1 },
      'internal',
      'The program answered a read with no bytes (size).',
    ],
    [
      'fewer bytes than its size',
      { ...byteAnswerOf(bytes), size: bytes.length + 1 },
      'io',
      `The read was cut short: 70000 of 70001 bytes arrived.`,
    ],
    [
      'more bytes than its size',
      { ...byteAnswerOf(bytes), size: 3 },
      'io',
      'The read was cut short: 70000 of 3 bytes arrived.',
    ],
  ])('refuses %s', async (_, answer, kind, message) => {
    expect(await refusal(fetchByteAnswer(answer))).toEqual({ kind, message });
  });

  it('refuses readers of an answer whose bytes do not match it', async () => {
    const { message } = await refusal(
      fetchByteAnswerArriving({ ...byteAnswerOf(bytes), size: bytes.length + 10 }),
    );
    expect(message).toBe('The read was cut short: 70000 of 70010 bytes arrived.');
  });
});
