import { describe, expect, it } from 'vitest';
import { encodePcm16 } from './encodePcm16';

const s16 = (bytes: Uint8Array) =>
  Array.from(new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2));

describe('encodePcm16', () => {
  it('clamps out-of-range floats when encoding', () => {
    const buffer = {
      numberOfChannels: 1,
      sampleRate: 8000,
      length: 2,
      duration: 0,
      getChannelData: () => new Float32Array([3, -3]),
    };
    expect(s16(encodePcm16(buffer))).toEqual([32767, -32768]);
  });
});
