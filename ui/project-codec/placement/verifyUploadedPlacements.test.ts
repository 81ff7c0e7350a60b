import { describe, expect, it } from 'vitest';
import { verifyUploadedPlacements, type UploadedSampleRecord } from './verifyUploadedPlacements';

const file = (nodeId: number, name: string, size: number) => ({
  nodeId,
  name,
  size,
  isDirectory: false,
  flags: 0,
});
const record = (
  id: number,
  slot: number,
  name: string,
  size = 100,
  requested = slot,
): UploadedSampleRecord => ({
  id,
  slot,
  requested,
  name,
  size,
  overwrite: false,
});

describe('proving uploads against the device listing', () => {
  it('confirms uploads where the device said, and leaves pre-existing slots out', () => {
    const out = verifyUploadedPlacements(
      [record(1, 900, 'kick'), record(2, 901, 'snare drum long')],
      [
        file(900, '900 kick.wav', 100),
        file(901, '901 snar.wav', 100),
        file(5, '005 kick.wav', 100),
      ],
      new Set([5]),
    );
    expect(out.confirmed.map((r) => r.id)).toEqual([1, 2]);
    expect(out.missing).toEqual([]);
  });

  it('finds an upload at the slot it asked for, or by its unique name elsewhere', () => {
    const out = verifyUploadedPlacements(
      [record(1, 910, 'bass', 100, 905), record(2, 920, 'vocal chop')],
      [file(905, '905 bass.wav', 100), file(933, '933 vocal ch.wav', 100)],
      new Set(),
    );
    expect([...out.moved]).toEqual([
      [1, 905],
      [2, 933],
    ]);
  });

  it('reports an upload missing as absent, or ambiguous when names cannot tell', () => {
    const out = verifyUploadedPlacements(
      [record(1, 900, 'gone'), record(2, 901, 'loop one'), record(3, 902, 'loop two')],
      [
        file(950, '950 loop.wav', 100),
        file(951, '951 loop.wav', 100),
        file(960, '960 other.wav', 100),
      ],
      new Set(),
    );
    expect(out.missing.map((m) => [m.record.id, m.reason, m.matches])).toEqual([
      [1, 'absent', 0],
      [2, 'ambiguous', 2],
      [3, 'ambiguous', 2],
    ]);
  });

  it('asks for proof when a nameless entry could be either of two same-size uploads', () => {
    const out = verifyUploadedPlacements(
      [record(1, 900, 'a'), record(2, 901, 'b'), record(3, 902, 'c', 50)],
      [file(900, '900.pcm', 100), file(901, '901.pcm', 100), file(902, '902.pcm', 50)],
      new Set(),
    );
    expect(out.needsProof.map((p) => [p.record.id, p.slot])).toEqual([
      [1, 900],
      [2, 901],
    ]);
    expect(out.confirmed).toHaveLength(3);
  });
});
