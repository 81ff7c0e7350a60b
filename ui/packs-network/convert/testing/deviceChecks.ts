// The check every written EP-40 file gets: the independent Python reader finds no
// problem, soxi agrees on its shape, and the sample editor's own reader opens it.
import { expect } from 'vitest';
import { readTngeMetadata } from '../../../audio';
import { type PythonTngeReport, readWithPythonTnge, soxi } from './fixtures';

export async function readAsDevice(bytes: Uint8Array): Promise<PythonTngeReport> {
  const python = readWithPythonTnge(bytes);
  expect(python.problems).toEqual([]);
  expect(soxi(bytes)).toEqual({
    channels: python.channels,
    rate: python.rate,
    frames: python.frames,
    precision: 16,
  });
  const metadata = await readTngeMetadata(bytes);
  expect(metadata?.['sound.rootnote']).toBe(python.unity);
  expect(metadata?.['sample.mode']).toBe(python.record['sample.mode']);
  return python;
}
