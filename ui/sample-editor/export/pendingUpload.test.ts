import { describe, expect, it } from 'vitest';
import { buildPendingUpload, canWriteBackToOrigin, sampleFormatFor } from './pendingUpload';

const generated = {
  wavData: new Uint8Array([1, 2, 3]),
  sampleName: 'Pad',
  metadata: { channels: 2, sampleRate: 88200, format: 's24' as const, bitDepth: 24 as const },
};

describe('pending upload', () => {
  it('carries the written facts and the origin slot only when there is one', () => {
    expect(buildPendingUpload(generated, null)).toEqual({
      wavData: generated.wavData,
      sampleName: 'Pad',
      channels: 2,
      sampleRate: 88200,
      format: 's24',
      bitDepth: 24,
    });
    expect(buildPendingUpload(generated, { slot: 901, nodeId: 77, serial: 'A1' })).toMatchObject({
      originSlot: 901,
      originNodeId: 77,
      originSerial: 'A1',
    });
  });

  it.each([
    ['same device', { slot: 5, serial: 'A1' }, 'A1', true],
    ['another device', { slot: 5, serial: 'A1' }, 'B2', false],
    ['no device', { slot: 5, serial: 'A1' }, null, false],
    ['origin without serial', { slot: 5 }, 'A1', false],
    ['no origin', null, 'A1', false],
  ])('write-back offered: %s', (_label, origin, serial, expected) => {
    expect(canWriteBackToOrigin(origin, serial)).toBe(expected);
  });

  it('names the format by depth', () => {
    expect([16, 24, 8].map(sampleFormatFor)).toEqual(['s16', 's24', 's16']);
  });
});
