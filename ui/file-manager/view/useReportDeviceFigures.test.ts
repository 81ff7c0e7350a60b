// The rows' figures reach the connection once listed, wait out a transfer, and are not sent
// again when the connection already holds them.
import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry } from '../../device';
import { namedSlotRow } from '../testing/slotRows';
import {
  rowFigures,
  useReportDeviceFigures,
  type DeviceFigureSink,
} from './useReportDeviceFigures';

const row = (slot: number, size: number): CachedFileEntry => ({ ...namedSlotRow(slot), size });

function sink(sampleCount: number | null, storageUsed: number | null) {
  const calls: string[] = [];
  const api: DeviceFigureSink = {
    state: { sampleCount, storageUsed },
    setSampleCount: (n) => {
      calls.push(`count ${n}`);
      api.state = { ...api.state, sampleCount: n };
    },
    setStorageUsed: (n) => {
      calls.push(`used ${n}`);
      api.state = { ...api.state, storageUsed: n };
    },
  };
  return { ref: { current: api }, calls };
}

describe('useReportDeviceFigures', () => {
  it('sums the rows', () => {
    expect(rowFigures([row(1, 28_000), row(7, 1_000_000)])).toEqual({ count: 2, used: 1_028_000 });
    expect(rowFigures([])).toEqual({ count: 0, used: 0 });
  });

  it('follows an upload, holding the figures back until the transfer ends', () => {
    const { ref, calls } = sink(4, 120_000);
    const four = [row(1, 30_000), row(2, 30_000), row(3, 30_000), row(4, 30_000)];
    const hook = renderHook(({ files, report }) => useReportDeviceFigures(ref, files, report), {
      initialProps: { files: four, report: true },
    });
    // the figures read at connection already match: nothing is sent
    expect(calls).toEqual([]);
    const six = [...four, row(5, 28_000), row(6, 28_000)];
    hook.rerender({ files: six, report: false });
    expect(calls).toEqual([]);
    hook.rerender({ files: six, report: true });
    expect(calls).toEqual(['count 6', 'used 176000']);
    hook.rerender({ files: [...six], report: true });
    expect(calls).toHaveLength(2);
  });

  it('reports a device emptied by deletions', () => {
    const { ref, calls } = sink(1, 50_000);
    const hook = renderHook(({ files }) => useReportDeviceFigures(ref, files, true), {
      initialProps: { files: [row(9, 50_000)] },
    });
    hook.rerender({ files: [] });
    expect(calls).toEqual(['count 0', 'used 0']);
    expect(ref.current.state).toEqual({ sampleCount: 0, storageUsed: 0 });
  });
});
