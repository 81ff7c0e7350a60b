import { describe, expect, it } from 'vitest';
import { countLeadingGuardFrames } from './guardFrames';

describe('countLeadingGuardFrames', () => {
  it('counts guard frames up to 50 ms and never the whole zone', () => {
    const bytes = new Uint8Array(200);
    bytes[2 * 30] = 1;
    expect(countLeadingGuardFrames(bytes, 0, 100, 2, 44100)).toBe(30);
    expect(countLeadingGuardFrames(new Uint8Array(200), 0, 100, 2, 44100)).toBe(99);
    expect(countLeadingGuardFrames(new Uint8Array(20000), 0, 10000, 2, 1000)).toBe(50);
  });
});
